#include "comun/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace comun {

std::size_t secuencia_utf8(std::string_view texto) {
    if (texto.empty()) {
        return 0;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(texto[i]); };
    const unsigned char primero = byte(0);
    std::size_t largo = 0;
    unsigned char minimo = 0x80;  // bounds of the second byte, which rule out overlong forms,
    unsigned char maximo = 0xBF;  // surrogates and code points above U+10FFFF
    if (primero >= 0xC2 && primero <= 0xDF) {
        largo = 2;
    } else if (primero >= 0xE0 && primero <= 0xEF) {
        largo = 3;
        if (primero == 0xE0) {
            minimo = 0xA0;
        } else if (primero == 0xED) {
            maximo = 0x9F;
        }
    } else if (primero >= 0xF0 && primero <= 0xF4) {
        largo = 4;
        if (primero == 0xF0) {
            minimo = 0x90;
        } else if (primero == 0xF4) {
            maximo = 0x8F;
        }
    } else {
        return 0;
    }
    if (texto.size() < largo || byte(1) < minimo || byte(1) > maximo) {
        return 0;
    }
    for (std::size_t i = 2; i < largo; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return largo;
}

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
            std::uint64_t bloque;
            std::memcpy(&bloque, texto.data() + i, sizeof bloque);
            if ((bloque & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 8;
        }
        if (i >= texto.size()) {
            break;
        }
        if (static_cast<unsigned char>(texto[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t largo = secuencia_utf8(texto.substr(i));
        if (largo == 0) {
            return false;
        }
        i += largo;
    }
    return true;
}

}  // namespace comun
