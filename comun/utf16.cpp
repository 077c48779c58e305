/*
 * Converts text between UTF-16 and UTF-8 one code point at a time. leer_utf16 and leer_utf8 decode
 * a single unit or sequence and advance a shared position. agregar_utf16 and the UTF-8 library's
 * anadir_utf8 encode the result. The strict conversion stops at the first unpaired surrogate,
 * while the other two put U+FFFD in place of whatever does not decode.
 */
#include "comun/utf16.hpp"
#include "comun/utf8.hpp"

#include <cstdint>

namespace comun {

namespace {

constexpr char32_t REEMPLAZO = 0xFFFD;

bool es_alto(char16_t unidad) {
    return unidad >= 0xD800 && unidad <= 0xDBFF;
}
bool es_bajo(char16_t unidad) {
    return unidad >= 0xDC00 && unidad <= 0xDFFF;
}

// The caller must pass a Unicode scalar value. Here it comes from leer_utf8 or is REEMPLAZO, and
// neither is a surrogate. Example: U+1F600 minus 0x10000 is 0xF600, which gives 0xD800+0x3D =
// 0xD83D and 0xDC00+0x200 = 0xDE00.
void agregar_utf16(std::u16string& salida, char32_t punto) {
    if (punto < 0x10000) {
        salida.push_back(static_cast<char16_t>(punto));
        return;
    }
    punto -= 0x10000;
    salida.push_back(static_cast<char16_t>(0xD800 + (punto >> 10)));
    salida.push_back(static_cast<char16_t>(0xDC00 + (punto & 0x3FF)));
}

// Decodes the UTF-16 unit (or pair) at posicion; nothing for an unpaired surrogate, which then
// takes one unit.
std::optional<char32_t> leer_utf16(std::u16string_view texto, std::size_t& posicion) {
    char16_t unidad = texto[posicion++];
    // A low unit is taken only right after a high one. A high unit at the end of the text, or one
    // followed by anything else, falls through as unpaired and takes one unit. So D83D 0041 reads
    // as nothing and then 'A'.
    if (es_alto(unidad) && posicion < texto.size() && es_bajo(texto[posicion])) {
        char16_t bajo = texto[posicion++];
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + ((char32_t{unidad} - 0xD800) << 10) + (char32_t{bajo} - 0xDC00);
    }
    if (es_alto(unidad) || es_bajo(unidad)) {
        return std::nullopt;
    }
    return unidad;
}

// Decodes one UTF-8 sequence at posicion. An ill-formed one yields nothing and moves past its
// maximal subpart (at least one byte).
std::optional<char32_t> leer_utf8(std::string_view texto, std::size_t& posicion) {
    CaracterUtf8 leido = leer_caracter_utf8(texto.substr(posicion));
    posicion += leido.largo;
    return leido.caracter;
}

}  // namespace

std::optional<std::string> utf8_estricto(std::u16string_view texto) {
    std::string salida;
    // One byte per unit is only a starting size. Non-ASCII units make the string grow.
    salida.reserve(texto.size());
    for (std::size_t posicion = 0; posicion < texto.size();) {
        auto punto = leer_utf16(texto, posicion);
        // The first unpaired surrogate drops everything converted so far.
        if (!punto) {
            return std::nullopt;
        }
        anadir_utf8(salida, *punto);
    }
    return salida;
}

std::string utf8_con_reemplazo(std::u16string_view texto) {
    std::string salida;
    salida.reserve(texto.size());
    for (std::size_t posicion = 0; posicion < texto.size();) {
        anadir_utf8(salida, leer_utf16(texto, posicion).value_or(REEMPLAZO));
    }
    return salida;
}

std::u16string utf16_de(std::string_view texto) {
    std::u16string salida;
    salida.reserve(texto.size());
    for (std::size_t posicion = 0; posicion < texto.size();) {
        // Each read moves the position forward by at least one byte, so the loop ends. The loop
        // test also keeps the substring handed to leer_caracter_utf8 non-empty, as that function
        // requires.
        agregar_utf16(salida, leer_utf8(texto, posicion).value_or(REEMPLAZO));
    }
    return salida;
}

}  // namespace comun
