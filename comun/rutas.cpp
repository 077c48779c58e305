/*
 * Builds a path from UTF-8 text by way of std::u8string.
 */
#include "comun/rutas.hpp"

namespace comun {

std::filesystem::path ruta_de_texto(std::string_view texto) {
    return std::filesystem::path(std::u8string(texto.begin(), texto.end()));
}

}  // namespace comun
