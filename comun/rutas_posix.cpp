#include "comun/rutas.hpp"
#include "comun/utf8.hpp"

namespace comun {

std::string texto_de_ruta(const std::filesystem::path& ruta) {
    // A path here is bytes, usually but not always UTF-8.
    return utf8_con_reemplazo(ruta.native());
}

}  // namespace comun
