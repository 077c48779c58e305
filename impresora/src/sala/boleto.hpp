#pragma once

#include <string_view>

#include "impresora/src/agente.hpp"
#include "impresora/src/sala/red_de_sala.hpp"

namespace impresora {

// The largest ticket reply read; a longer one is a failure.
inline constexpr std::size_t MAXIMO_RESPUESTA_DE_BOLETO = 10 * 1024 * 1024;

// What the store's API meant by one reply: 200 with a string "boleto" is the ticket (even
// empty); 401 with "error" "agente.revocado" revokes the credential; 403 forbids, whatever the
// body; anything else is "La API contesto {status}". A body that is not JSON counts as null.
ResultadoDeBoleto decidir_boleto(long estado, std::string_view cuerpo);

}  // namespace impresora
