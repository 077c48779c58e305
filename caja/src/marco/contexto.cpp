/*
 * Builds addresses on the application's own origin and recognises them.
 */
#include "caja/src/marco/contexto.hpp"

namespace caja::marco {

std::string direccion_local(std::string_view ruta) {
    std::string direccion(ORIGEN_LOCAL);
    direccion += ruta;
    return direccion;
}

bool es_direccion_local(std::string_view url) {
    return url == ORIGEN_LOCAL ||
           (url.starts_with(ORIGEN_LOCAL) && url.size() > ORIGEN_LOCAL.size() &&
            (url[ORIGEN_LOCAL.size()] == '/' || url[ORIGEN_LOCAL.size()] == '?' ||
             url[ORIGEN_LOCAL.size()] == '#'));
}

}  // namespace caja::marco
