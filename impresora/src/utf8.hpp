#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace impresora {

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

}  // namespace impresora
