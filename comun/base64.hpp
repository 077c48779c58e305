#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace comun {

// Strict base64 (standard alphabet): only A-Z a-z 0-9 + /, length a multiple of 4, one or two
// '=' only at the very end, and the bits the last symbol carries past the last whole byte all
// zero. The empty text decodes to no bytes. Anything else gives none. Bytes are held in a
// std::string.
std::optional<std::string> decodificar_base64(std::string_view texto);

// Standard alphabet, padded with '='.
std::string codificar_base64(std::string_view bytes);

// URL-safe alphabet (A-Z a-z 0-9 - _), no padding: 32 bytes give 43 characters.
std::string codificar_base64url(std::string_view bytes);

}  // namespace comun
