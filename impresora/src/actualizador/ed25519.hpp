#pragma once

#include <string_view>

#include "impresora/src/actualizador/firma.hpp"

namespace impresora::actualizador {

// Our own Ed25519 check, for the system that has no library for it: the same cofactorless rule
// as OpenSSL's (S below the group order; the key decoded as stored, its y not reduced first;
// R compared as bytes with the encoding of [S]B − [k]A; no small-order checks).
bool verificar_ed25519(const LlavePublica& llave, const Firma& firma, std::string_view mensaje);

}  // namespace impresora::actualizador
