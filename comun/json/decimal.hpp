#pragma once

#include <string>

namespace comun::json::detalle {

// A finite double as its shortest round-trip decimal digits: the value is
// 0.cifras × 10^punto, sign aside (punto is where the decimal point goes).
struct DecimalCorto {
    bool negativo = false;
    std::string cifras;  // no leading zero, "0" for zero
    int punto = 0;
};

DecimalCorto decimal_corto(double finito);

}  // namespace comun::json::detalle
