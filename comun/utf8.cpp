/*
 * Decodes, checks and encodes UTF-8. leer_caracter_utf8 is the one decoder. It uses the
 * per-lead-byte table in por_byte_inicial and is shared by utf8_con_reemplazo, secuencia_utf8 and
 * es_utf8_valido. anadir_utf8 does the reverse encoding, and valor_hex is a separate hex-digit
 * helper.
 */
#include "comun/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace comun {

namespace {

bool es_continuacion(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The range the second byte must lie in after a given lead byte; later bytes are plain
// continuation bytes. This keeps out overlong forms, surrogates and values past U+10FFFF.
struct Primera {
    std::size_t largo;
    unsigned char minimo;
    unsigned char maximo;
};

// Bytes 80–C1 and F5–FF give nothing. C2 is the lowest lead byte because C0 and C1 could only
// start overlong forms. E0 and ED must be tested before the E1–EF range, which contains ED, or
// surrogates (ED A0–BF) would pass.
std::optional<Primera> por_byte_inicial(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF) {
        return Primera{2, 0x80, 0xBF};
    }
    if (byte == 0xE0) {
        return Primera{3, 0xA0, 0xBF};
    }
    if (byte == 0xED) {
        return Primera{3, 0x80, 0x9F};
    }
    if (byte >= 0xE1 && byte <= 0xEF) {
        return Primera{3, 0x80, 0xBF};
    }
    if (byte == 0xF0) {
        return Primera{4, 0x90, 0xBF};
    }
    if (byte >= 0xF1 && byte <= 0xF3) {
        return Primera{4, 0x80, 0xBF};
    }
    if (byte == 0xF4) {
        return Primera{4, 0x80, 0x8F};
    }
    return std::nullopt;
}

}  // namespace

CaracterUtf8 leer_caracter_utf8(std::string_view texto) {
    // An empty text would read past the end here. This is the precondition the header states.
    auto inicial = static_cast<unsigned char>(texto[0]);
    if (inicial < 0x80) {
        return {inicial, 1};
    }
    std::optional<Primera> forma = por_byte_inicial(inicial);
    if (!forma) {
        return {std::nullopt, 1};
    }
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    char32_t valor = inicial & (0xFF >> (forma->largo + 1));
    for (std::size_t i = 1; i < forma->largo; ++i) {
        // A sequence cut off at the end takes the bytes seen so far, which are its maximal
        // subpart. A final E2 82 reads as nothing with length 2.
        if (i >= texto.size()) {
            return {std::nullopt, i};
        }
        auto byte = static_cast<unsigned char>(texto[i]);
        bool valido =
            i == 1 ? (byte >= forma->minimo && byte <= forma->maximo) : es_continuacion(byte);
        if (!valido) {
            // The offending byte is not counted, so the next read starts on it. E2 41 reads as
            // nothing with length 1, then 'A'.
            return {std::nullopt, i};
        }
        // E2 82 AC builds 0x02, then 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
        valor = (valor << 6) | (byte & 0x3F);
    }
    return {valor, forma->largo};
}

std::string utf8_con_reemplazo(std::string_view texto) {
    std::string resultado;
    resultado.reserve(texto.size());
    while (!texto.empty()) {
        CaracterUtf8 leido = leer_caracter_utf8(texto);
        if (leido.caracter) {
            // Well-formed sequences are copied as they are rather than re-encoded.
            resultado.append(texto.substr(0, leido.largo));
        } else {
            anadir_utf8(resultado, U'\uFFFD');
        }
        texto.remove_prefix(leido.largo);
    }
    return resultado;
}

std::size_t secuencia_utf8(std::string_view texto) {
    if (texto.empty()) {
        return 0;
    }
    CaracterUtf8 leido = leer_caracter_utf8(texto);
    // ASCII gives 0 here because its length is 1, so callers must handle bytes below 0x80 before
    // asking.
    return leido.caracter && leido.largo > 1 ? leido.largo : 0;
}

// Nothing checks the range, so callers must stay at or below U+10FFFF. Example: U+00E9 becomes
// 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
void anadir_utf8(std::string& salida, char32_t punto) {
    if (punto < 0x80) {
        salida.push_back(static_cast<char>(punto));
    } else if (punto < 0x800) {
        salida.push_back(static_cast<char>(0xC0 | (punto >> 6)));
        salida.push_back(static_cast<char>(0x80 | (punto & 0x3F)));
    } else if (punto < 0x10000) {
        salida.push_back(static_cast<char>(0xE0 | (punto >> 12)));
        salida.push_back(static_cast<char>(0x80 | ((punto >> 6) & 0x3F)));
        salida.push_back(static_cast<char>(0x80 | (punto & 0x3F)));
    } else {
        salida.push_back(static_cast<char>(0xF0 | (punto >> 18)));
        salida.push_back(static_cast<char>(0x80 | ((punto >> 12) & 0x3F)));
        salida.push_back(static_cast<char>(0x80 | ((punto >> 6) & 0x3F)));
        salida.push_back(static_cast<char>(0x80 | (punto & 0x3F)));
    }
}

int valor_hex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool es_utf8_valido(std::string_view texto) {
    std::size_t i = 0;
    while (i < texto.size()) {
        // Plain ASCII eight bytes at a time.
        while (i + 8 <= texto.size()) {
            // memcpy reads without any alignment requirement. The mask tests the top bit of all
            // eight bytes in either byte order.
            std::uint64_t bloque;
            std::memcpy(&bloque, texto.data() + i, sizeof bloque);
            if ((bloque & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 8;
        }
        // The fast loop can use up the whole text, and then nothing is left to read.
        if (i >= texto.size()) {
            break;
        }
        if (static_cast<unsigned char>(texto[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t largo = secuencia_utf8(texto.substr(i));
        // ASCII was handled above, so 0 can only mean an ill-formed sequence.
        if (largo == 0) {
            return false;
        }
        i += largo;
    }
    return true;
}

}  // namespace comun
