#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "impresora/src/avisos.hpp"
#include "impresora/src/impresion.hpp"
#include "impresora/src/sala/red_de_sala.hpp"
#include "impresora/src/sala/sala.hpp"

namespace impresora {

// The ticket request over libcurl: a fresh handle per call, no redirects, HTTPS only for an
// "https://" address, TLS checked against OpenSSL's default trust store.
ResultadoDeBoleto pedir_boleto(std::string_view token, std::string_view api,
                               const TiemposDeSala& tiempos);

// The relay's WebSocket over Boost.Beast: plain for "ws", TLS with the host name checked for
// "wss", any other scheme refused once the TCP connection is up.
std::expected<std::unique_ptr<ConexionDeSala>, std::string> abrir_conexion_de_sala(
    const DireccionDeSala& direccion, const TiemposDeSala& tiempos);

// The network above, behind the relay's interface.
std::shared_ptr<RedDeSala> red_del_sistema();

// The relay thread as the program starts it: the system's network and the default times.
[[noreturn]] void hilo_sala(std::shared_ptr<Sala> sala, std::shared_ptr<Impresion> impresion,
                            std::shared_ptr<Cambios> cambios);

}  // namespace impresora
