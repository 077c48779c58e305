#include "caja/src/contexto/ico.hpp"
#include "caja/src/contexto/icono.hpp"

namespace caja::contexto {

std::optional<Imagen> icono_por_omision() {
    // X11 and Wayland have no system size for a large icon: window managers take an icon of any
    // size and scale it themselves.
    return icono_desde_ico(ico_incrustado(), tamano_de_icono(0, 0));
}

}  // namespace caja::contexto
