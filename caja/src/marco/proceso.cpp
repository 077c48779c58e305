/*
 * Turns the result of a restart's launch into the exit code, recording a failed launch both in the
 * log and on standard error.
 */
#include <cstdio>

#include <fmt/format.h>

#include "caja/src/marco/proceso.hpp"
#include "impresora/src/registro.hpp"

namespace caja::marco {

int codigo_tras_reiniciar(const std::expected<void, std::string>& lanzado) {
    if (lanzado) {
        return 0;
    }
    const std::string mensaje = fmt::format("No se pudo reiniciar: {}", lanzado.error());
    impresora::registrar_linea(impresora::NIVEL_ERROR, mensaje);
    std::fprintf(stderr, "%s\n", mensaje.c_str());
    return CODIGO_DE_REINICIO_FALLIDO;
}

}  // namespace caja::marco
