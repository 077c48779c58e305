#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "impresora/src/actualizador/hilo.hpp"

namespace impresora::actualizador {

// GET url with the agent's user agent, up to 10 redirects and 300 s for the whole call; an
// error status fails. HTTPS only, except for an address that begins "http://" itself (the
// update thread lets through only loopback ones). The body must stay below `limite` bytes: a
// body of exactly `limite` fails too.
std::expected<std::string, std::string> bajar(const std::string& url, std::size_t limite);

// The thread as the program runs it: downloads through bajar, real sleeps.
void hilo_actualizaciones(Actualizador actualizador);

}  // namespace impresora::actualizador
