#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "impresora/src/impresion.hpp"
#include "impresora/src/sala/sala.hpp"

namespace impresora {

// The longest base64 text of a ticket: the padded encoding of 1 MiB.
inline constexpr std::size_t LARGO_MAXIMO_DE_DATOS = 1'398'104;

// Answers one request text of the page (UTF-8, exactly as sent) with the reply text: "hola",
// "impresoras", "imprimir" through the printer port and the pairing actions on the relay state.
// Every failure is a reply. The only log lines are the outcome of a print: INFO when the ticket
// was handed over, ERROR with the failure's text. Keeps nothing between calls; any number may
// run at once.
std::string atender_pedido(std::string_view texto, Impresion& impresion, Sala& sala);

}  // namespace impresora
