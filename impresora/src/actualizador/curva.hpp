#pragma once

#include <array>
#include <cstdint>

namespace impresora::actualizador {

// Whether 32 bytes are the RFC 8032 encoding of a point of edwards25519: y (the top bit
// cleared, taken modulo p) must have an x with x² = (y² − 1) / (d·y² + 1). The sign bit is not
// judged, and y need not be below p, as the signature check accepts such keys too.
bool es_punto_de_la_curva(const std::array<std::uint8_t, 32>& codigo);

}  // namespace impresora::actualizador
