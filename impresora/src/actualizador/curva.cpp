#include "impresora/src/actualizador/curva.hpp"

#include "impresora/src/actualizador/campo.hpp"

namespace impresora::actualizador {

bool es_punto_de_la_curva(const std::array<std::uint8_t, 32>& codigo) {
    using namespace campo;
    const Campo y = desde_bytes(codigo);
    const Campo y2 = multiplicar(y, y);
    const Campo u = restar(y2, pequeno(1));
    const Campo v = sumar(multiplicar(constante_d(), y2), pequeno(1));
    const Campo x2 = multiplicar(u, inverso(v));
    // Euler's criterion: x² has a square root exactly when it is 0 or its power (p − 1) / 2 is 1.
    return es_cero(x2) || es_uno(potencia(x2, MITAD_DE_P_MENOS_1));
}

}  // namespace impresora::actualizador
