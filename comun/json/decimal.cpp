#include "comun/json/decimal.hpp"

#include <charconv>
#include <cmath>

namespace comun::json::detalle {

DecimalCorto decimal_corto(double finito) {
    // The scientific form of to_chars is the shortest that reads back the same: d.ddde±XX.
    char texto[32];
    const auto fin =
        std::to_chars(texto, texto + sizeof texto, std::fabs(finito), std::chars_format::scientific)
            .ptr;
    DecimalCorto decimal;
    decimal.negativo = std::signbit(finito);
    const char* p = texto;
    for (; p < fin && *p != 'e'; ++p) {
        if (*p != '.') {
            decimal.cifras.push_back(*p);
        }
    }
    int exponente = 0;
    if (p < fin) {
        ++p;
        if (*p == '+') {
            ++p;
        }
        std::from_chars(p, fin, exponente);
    }
    decimal.punto = exponente + 1;
    return decimal;
}

}  // namespace comun::json::detalle
