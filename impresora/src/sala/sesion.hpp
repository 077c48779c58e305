#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "impresora/src/avisos.hpp"
#include "impresora/src/destino.hpp"
#include "impresora/src/impresion.hpp"
#include "impresora/src/sala/red_de_sala.hpp"
#include "impresora/src/sala/sala.hpp"
#include "impresora/src/sala/tiempos.hpp"
#include "impresora/src/vigilante.hpp"

namespace impresora {

// What one relay connection works with; all of it outlives the connection.
struct EntornoDeSesion {
    Sala& sala;
    Impresion& impresion;
    Cambios& cambios;
    RedDeSala& red;
    const TiemposDeSala& tiempos;
    const Tiempo& tiempo;
};

// Holds one relay connection opened with the ticket: announces whether the paired printer is
// ready (again whenever that changes), keeps it alive with text pings, prints the jobs it pushes
// one at a time and answers each. Returns normally when the pairing moved past `generacion` or
// the relay closed; an error text on any failure. Never clears conectado: the caller does.
std::expected<void, std::string> sesion_sala(const EntornoDeSesion& entorno, const Destino& destino,
                                             std::string_view boleto, std::uint64_t generacion);

}  // namespace impresora
