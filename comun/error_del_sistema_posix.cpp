#include "comun/error_del_sistema.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace comun {

namespace {

// strerror_r comes in two shapes; each overload takes the one the C library gives.
[[maybe_unused]] const char* mensaje_de(int resultado, const char* bufer) {
    return resultado == 0 ? bufer : "Unknown error";
}
[[maybe_unused]] const char* mensaje_de(const char* resultado, const char*) {
    return resultado;
}

}  // namespace

std::string texto_de_error_del_sistema(int codigo) {
    char bufer[256] = {};
    const char* mensaje = mensaje_de(strerror_r(codigo, bufer, sizeof bufer), bufer);
    return fmt::format("{} (os error {})", mensaje, codigo);
}

std::string texto_del_ultimo_error() {
    return texto_de_error_del_sistema(errno);
}

}  // namespace comun
