/*
 * Turns the number of bytes a reader consumed into the line and column of ErrorDeLectura, and
 * formats that error for logs.
 */
#include "comun/json/error.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace comun::json {

std::string ErrorDeLectura::texto() const {
    return fmt::format("{} at line {} column {}", mensaje, linea, columna);
}

ErrorDeLectura error_tras(std::string_view texto, std::size_t consumidos,
                          std::string_view mensaje) {
    const std::string_view leido = texto.substr(0, std::min(consumidos, texto.size()));
    const std::size_t salto = leido.rfind('\n');
    const std::size_t inicio_de_linea = salto == std::string_view::npos ? 0 : salto + 1;
    const auto saltos = std::count(leido.begin(), leido.begin() + inicio_de_linea, '\n');
    return ErrorDeLectura{
        .mensaje = std::string(mensaje),
        .linea = 1 + static_cast<std::size_t>(saltos),
        .columna = leido.size() - inicio_de_linea,
    };
}

}  // namespace comun::json
