/*
 * Builds the unchanging context object from the compiled configuration, the package information,
 * the permission authority, the given pages and an optional default icon.
 */
#include "caja/src/contexto/contexto.hpp"

#include "caja/src/contexto/icono.hpp"
#include "comun/panico.hpp"

namespace caja::contexto {

Contexto::Contexto(Configuracion configuracion, InformacionDelPaquete paquete,
                   std::optional<Imagen> icono_por_omision, AutoridadDePermisos autoridad,
                   AlmacenDePaginas paginas)
    : configuracion_(configuracion),
      paquete_(std::move(paquete)),
      icono_por_omision_(std::move(icono_por_omision)),
      autoridad_(std::move(autoridad)),
      paginas_(std::move(paginas)) {}

Contexto crear_contexto(AlmacenDePaginas paginas) {
    // The icon is fetched first, and its absence is kept as an empty optional. A missing package
    // or authority instead panics and stops creation.
    std::optional<Imagen> icono = icono_por_omision();
    std::expected<InformacionDelPaquete, std::string> paquete = informacion_del_paquete();
    if (!paquete) {
        comun::panico(paquete.error());
    }
    std::expected<AutoridadDePermisos, std::string> autoridad = autoridad_de_la_aplicacion();
    if (!autoridad) {
        comun::panico(autoridad.error());
    }
    return Contexto(configuracion_compilada, std::move(*paquete), std::move(icono),
                    std::move(*autoridad), std::move(paginas));
}

}  // namespace caja::contexto
