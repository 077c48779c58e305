#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace impresora::actualizador {

using LlavePublica = std::array<std::uint8_t, 32>;
using Firma = std::array<std::uint8_t, 64>;

// Pure Ed25519 (RFC 8032) in its cofactorless form: S must be below the group order, R is
// compared as bytes with the encoding of [S]B − [k]A, and the key is hashed as stored.
bool firma_valida(const LlavePublica& llave, const Firma& firma, std::string_view mensaje);

}  // namespace impresora::actualizador
