#pragma once

#include <array>
#include <chrono>

namespace impresora {

// Every wait and limit of the relay in one value, so tests can shrink them all without touching
// the logic. The defaults are the program's.
struct TiemposDeSala {
    using Duracion = std::chrono::milliseconds;

    // How often the thread looks for a pairing while there is none.
    Duracion sin_emparejar{2000};
    // The waits before the next attempt after consecutive failures; the last one repeats.
    std::array<Duracion, 5> reconexion{Duracion{1000}, Duracion{2000}, Duracion{5000},
                                       Duracion{10000}, Duracion{30000}};
    // A connection that lasted longer than this starts the waits over.
    Duracion conexion_larga{30000};
    // How long the thread rests after the store's API refused it (403).
    Duracion pausa_por_prohibido{600000};
    // The step in which every wait looks whether the pairing changed.
    Duracion paso{500};
    // The whole ticket request; the TCP connect; each handshake read and write; each send.
    Duracion limite_de_red{20000};
    // The longest a connection waits for a message before it looks around again.
    Duracion tic{1000};
    // Between two keep-alive pings; a ping unanswered by the next one ends the connection.
    Duracion ping{30000};
};

}  // namespace impresora
