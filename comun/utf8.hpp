#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace comun {

// Whether the whole text is UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool es_utf8_valido(std::string_view texto);

// The length (2 to 4) of the well-formed multi-byte UTF-8 sequence at the start of `texto`, or 0
// when it does not start with one. For the first byte of a non-ASCII character.
std::size_t secuencia_utf8(std::string_view texto);

// Appends the UTF-8 form of one Unicode scalar value.
void anadir_utf8(std::string& salida, char32_t punto);

// The value of one hexadecimal digit (either case), or -1 when c is not one.
int valor_hex(char c);

// One character read from the front of a UTF-8 text: the code point, or none for an ill-formed
// sequence, and the bytes it took. An ill-formed sequence takes its maximal subpart (at least
// one byte), as Unicode recommends for replacement.
struct CaracterUtf8 {
    std::optional<char32_t> caracter;
    std::size_t largo = 0;
};

// texto must not be empty.
CaracterUtf8 leer_caracter_utf8(std::string_view texto);

// The text with every ill-formed sequence replaced by U+FFFD.
std::string utf8_con_reemplazo(std::string_view texto);

}  // namespace comun
