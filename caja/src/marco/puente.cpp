/*
 * Gates page calls: a missing permission check, a denied call and an absent handler all end in the
 * refusal answer, so the page's promise is rejected.
 */
#include "caja/src/marco/puente.hpp"

#include <utility>

namespace caja::marco {

void despachar_llamada(const Contexto& contexto, const ManejadorDeComandos& manejador,
                       Llamada llamada) {
    bool permitida =
        contexto.permiso &&
        contexto.permiso(llamada.comando(), llamada.etiqueta_de_ventana(), llamada.origen());
    if (!permitida || !manejador) {
        llamada.rechazar(error_de_permiso(llamada.comando()));
        return;
    }
    manejador(std::move(llamada));
}

}  // namespace caja::marco
