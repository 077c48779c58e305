#include "comun/base64.hpp"

#include <array>
#include <cstdint>

#include "comun/base64_bloques.hpp"

namespace comun {

namespace {

constexpr std::string_view ALFABETO =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view ALFABETO_URL =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::uint8_t INVALIDO = 0xFF;

// Symbol value by byte; INVALIDO for every byte outside the standard alphabet, '=' included, so
// one OR over a group's four lookups tells whether any of them was bad.
constexpr std::array<std::uint8_t, 256> TABLA = [] {
    std::array<std::uint8_t, 256> tabla{};
    tabla.fill(INVALIDO);
    for (std::size_t i = 0; i < ALFABETO.size(); ++i) {
        tabla[static_cast<unsigned char>(ALFABETO[i])] = static_cast<std::uint8_t>(i);
    }
    return tabla;
}();

std::uint8_t valor(char simbolo) {
    return TABLA[static_cast<unsigned char>(simbolo)];
}

// The same table with each value already moved to its place in a group of four: one OR joins a
// group's 24 bits, and bit 24 (set only by invalid bytes) tells that one of them was bad.
constexpr std::uint32_t MALO = 1u << 24;
template <int Desplazamiento>
constexpr std::array<std::uint32_t, 256> tabla_desplazada() {
    std::array<std::uint32_t, 256> tabla{};
    for (std::size_t i = 0; i < 256; ++i) {
        tabla[i] = TABLA[i] == INVALIDO ? MALO : std::uint32_t{TABLA[i]} << Desplazamiento;
    }
    return tabla;
}
constexpr auto TABLA_0 = tabla_desplazada<18>();
constexpr auto TABLA_1 = tabla_desplazada<12>();
constexpr auto TABLA_2 = tabla_desplazada<6>();
constexpr auto TABLA_3 = tabla_desplazada<0>();

std::string codificar(std::string_view bytes, std::string_view alfabeto, bool con_relleno) {
    std::string texto;
    texto.reserve((bytes.size() + 2) / 3 * 4);
    auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t grupo = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        texto.push_back(alfabeto[grupo >> 18]);
        texto.push_back(alfabeto[(grupo >> 12) & 63]);
        texto.push_back(alfabeto[(grupo >> 6) & 63]);
        texto.push_back(alfabeto[grupo & 63]);
    }
    std::size_t resto = bytes.size() - i;
    if (resto == 0) {
        return texto;
    }
    std::uint32_t grupo = byte(i) << 16 | (resto == 2 ? byte(i + 1) << 8 : 0);
    texto.push_back(alfabeto[grupo >> 18]);
    texto.push_back(alfabeto[(grupo >> 12) & 63]);
    if (resto == 2) {
        texto.push_back(alfabeto[(grupo >> 6) & 63]);
    }
    if (con_relleno) {
        texto.append(3 - resto, '=');
    }
    return texto;
}

}  // namespace

std::optional<std::string> decodificar_base64(std::string_view texto) {
    if (texto.size() % 4 != 0) {
        return std::nullopt;
    }
    if (texto.empty()) {
        return std::string();
    }
    std::size_t relleno = texto.back() == '=' ? (texto[texto.size() - 2] == '=' ? 2 : 1) : 0;
    std::size_t grupos_enteros = texto.size() / 4 - 1;

    std::string bytes(grupos_enteros * 3 + 3 - relleno, '\0');
    const char* entrada = texto.data();
    char* salida = bytes.data();
    // Most of a long text goes through the vector decoder; the loop below takes over where it
    // stops, so every byte it did not take is still judged here.
    std::size_t rapidos =
        detalle::decodificar_bloques_base64(entrada, grupos_enteros * 4, salida, bytes.size());
    entrada += rapidos;
    salida += rapidos / 4 * 3;
    std::uint32_t malos = 0;
    for (std::size_t g = rapidos / 4; g < grupos_enteros; ++g, entrada += 4, salida += 3) {
        std::uint32_t grupo = TABLA_0[static_cast<unsigned char>(entrada[0])] |
                              TABLA_1[static_cast<unsigned char>(entrada[1])] |
                              TABLA_2[static_cast<unsigned char>(entrada[2])] |
                              TABLA_3[static_cast<unsigned char>(entrada[3])];
        malos |= grupo;
        salida[0] = static_cast<char>(grupo >> 16);
        salida[1] = static_cast<char>(grupo >> 8);
        salida[2] = static_cast<char>(grupo);
    }
    if ((malos & MALO) != 0) {
        return std::nullopt;
    }

    // The last group: its pad characters are not symbols, and what the last symbol carries past
    // the final byte must be zero so that each byte sequence has exactly one encoding.
    std::uint8_t a = valor(entrada[0]), b = valor(entrada[1]);
    std::uint8_t c = relleno >= 2 ? 0 : valor(entrada[2]);
    std::uint8_t d = relleno >= 1 ? 0 : valor(entrada[3]);
    if (((a | b | c | d) & 0xC0) != 0) {
        return std::nullopt;
    }
    if ((relleno == 2 && (b & 0x0F) != 0) || (relleno == 1 && (c & 0x03) != 0)) {
        return std::nullopt;
    }
    std::uint32_t grupo =
        std::uint32_t{a} << 18 | std::uint32_t{b} << 12 | std::uint32_t{c} << 6 | std::uint32_t{d};
    salida[0] = static_cast<char>(grupo >> 16);
    if (relleno < 2) {
        salida[1] = static_cast<char>(grupo >> 8);
    }
    if (relleno < 1) {
        salida[2] = static_cast<char>(grupo);
    }
    return bytes;
}

std::string codificar_base64(std::string_view bytes) {
    return codificar(bytes, ALFABETO, true);
}

std::string codificar_base64url(std::string_view bytes) {
    return codificar(bytes, ALFABETO_URL, false);
}

}  // namespace comun
