#pragma once

#include <cstdint>
#include <string>

namespace impresora {

// Where a pairing with the store's cloud room points. Texts are kept exactly as received; the
// relay judges the hosts of api and sala when it pairs.
struct Destino {
    std::string api;        // base address of the store's API
    std::string sala;       // base address of the relay's WebSocket
    std::string impresora;  // the printer of this machine that prints the room's jobs
    std::uint16_t ancho = 0;
    // true: the printer counts as ready whenever it is listed; false: only while "lista".
    bool enviarSiempre = false;

    bool operator==(const Destino&) const = default;
};

}  // namespace impresora
