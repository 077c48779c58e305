/*
 * Reads a non-negative decimal up to a limit, rejecting any non-digit and checking the bound
 * before each multiply-add.
 */
#include "comun/entero.hpp"

namespace comun {

std::optional<std::uint64_t> leer_entero_sin_signo(std::string_view digitos, std::uint64_t maximo) {
    if (digitos.empty()) {
        return std::nullopt;
    }
    std::uint64_t valor = 0;
    for (char c : digitos) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto cifra = static_cast<std::uint64_t>(c - '0');
        // This tests valor ≤ (maximo−cifra)/10 instead of computing valor*10+cifra, so nothing can
        // overflow. With maximo 255, "255" passes and "256" fails at its last digit.
        if (cifra > maximo || valor > (maximo - cifra) / 10) {
            return std::nullopt;
        }
        valor = valor * 10 + cifra;
    }
    return valor;
}

}  // namespace comun
