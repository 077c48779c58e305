/*
 * Percent-encodes and decodes bytes. A 256-entry table, built at compile time, holds for each byte
 * one bit per encode set that covers it. se_codifica tests that bit, codificar_en appends the byte
 * or its escape, and codificar applies it to a whole text.
 */
#include "comun/url/porcentaje.hpp"
#include "comun/utf8.hpp"

#include <array>
#include <cstdint>

namespace comun::url {

namespace {

// One bit per set; a byte's entry holds the bits of every set that encodes it.
constexpr std::uint8_t bit(ConjuntoDeCodificacion conjunto) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(conjunto));
}

constexpr std::array<std::uint8_t, 256> construir_tabla() {
    using enum ConjuntoDeCodificacion;
    std::array<std::uint8_t, 256> tabla{};
    const std::uint8_t todos = bit(ControlC0) | bit(Fragmento) | bit(Consulta) |
                               bit(ConsultaEspecial) | bit(Ruta) | bit(InfoDeUsuario);
    for (unsigned byte = 0; byte < 256; ++byte) {
        // C0 controls, DEL and every byte of a multi-byte UTF-8 sequence are in every set.
        if (byte <= 0x1F || byte > 0x7E) {
            tabla[byte] = todos;
        }
    }
    const auto agregar = [&tabla](std::string_view bytes, std::uint8_t bits) {
        for (char c : bytes) {
            tabla[static_cast<unsigned char>(c)] |= bits;
        }
    };
    // Each call ORs bits into what a byte already has, so '`' ends with the Fragmento, Ruta and
    // InfoDeUsuario bits.
    agregar("`", bit(Fragmento));
    agregar(" \"<>", bit(Fragmento) | bit(Consulta) | bit(ConsultaEspecial) | bit(Ruta) |
                         bit(InfoDeUsuario));
    agregar("#", bit(Consulta) | bit(ConsultaEspecial) | bit(Ruta) | bit(InfoDeUsuario));
    agregar("'", bit(ConsultaEspecial));
    agregar("?^`{}", bit(Ruta) | bit(InfoDeUsuario));
    agregar("/:;=@[\\]|", bit(InfoDeUsuario));
    return tabla;
}

constexpr std::array<std::uint8_t, 256> kTabla = construir_tabla();

}  // namespace

bool se_codifica(unsigned char byte, ConjuntoDeCodificacion conjunto) {
    return (kTabla[byte] & bit(conjunto)) != 0;
}

void codificar_en(std::string& salida, unsigned char byte, ConjuntoDeCodificacion conjunto) {
    if (!se_codifica(byte, conjunto)) {
        salida.push_back(static_cast<char>(byte));
        return;
    }
    constexpr std::string_view kHex = "0123456789ABCDEF";
    salida.push_back('%');
    // The high nibble comes first: a space, 0x20, becomes "%20".
    salida.push_back(kHex[byte >> 4]);
    salida.push_back(kHex[byte & 0x0F]);
}

std::string codificar(std::string_view texto, ConjuntoDeCodificacion conjunto) {
    std::string salida;
    salida.reserve(texto.size());
    for (char c : texto) {
        codificar_en(salida, static_cast<unsigned char>(c), conjunto);
    }
    return salida;
}

std::string decodificar(std::string_view texto) {
    std::string salida;
    salida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        // The bound needs two characters after the '%', so a trailing "%4" or a "%zz" is copied as
        // is, while "%41" becomes 'A'.
        if (texto[i] == '%' && i + 2 < texto.size() && valor_hex(texto[i + 1]) >= 0 &&
            valor_hex(texto[i + 2]) >= 0) {
            salida.push_back(
                static_cast<char>(valor_hex(texto[i + 1]) * 16 + valor_hex(texto[i + 2])));
            // Skips the two digits just used; the decoded byte is never re-read, so "%2541" gives
            // "%41".
            i += 2;
        } else {
            salida.push_back(texto[i]);
        }
    }
    return salida;
}

}  // namespace comun::url
