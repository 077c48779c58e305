#pragma once

#include <cstddef>
#include <string>

namespace impresora::pruebas {

// Every byte value, in an order that shows a byte lost, added or moved.
inline std::string ticket_de(std::size_t largo, unsigned semilla) {
    std::string bytes(largo, '\0');
    for (std::size_t i = 0; i < largo; ++i) {
        bytes[i] = static_cast<char>((i * 31 + semilla * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

}  // namespace impresora::pruebas
