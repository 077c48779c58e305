/*
 * Builds the package information from the compiled-in identity constants, parsing the build's
 * version text and passing its error on unchanged when that text is not a valid version.
 */
#include "caja/src/contexto/identidad.hpp"

namespace caja::contexto {

std::expected<InformacionDelPaquete, std::string> informacion_del_paquete() {
    std::expected<VersionSemantica, std::string> version = analizar_version(texto_de_version);
    if (!version) {
        return std::unexpected(version.error());
    }
    // The authors field is always left empty.
    return InformacionDelPaquete{
        .nombre = std::string(nombre_del_producto),
        .version = std::move(*version),
        .autores = "",
        .descripcion = std::string(descripcion_del_paquete),
        .nombre_del_paquete = std::string(nombre_del_paquete),
    };
}

}  // namespace caja::contexto
