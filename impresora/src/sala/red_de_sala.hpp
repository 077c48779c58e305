#pragma once

// What the relay needs of the network, behind an interface: the real one speaks HTTPS and
// WebSocket (red/), tests drive the relay's logic with a double.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "impresora/src/sala/direccion.hpp"
#include "impresora/src/sala/tiempos.hpp"

namespace impresora {

// The outcomes of one ticket request.
struct Boleto {
    std::string texto;  // may be empty
    bool operator==(const Boleto&) const = default;
};
struct CredencialRevocada {
    bool operator==(const CredencialRevocada&) const = default;
};
struct Prohibido {
    bool operator==(const Prohibido&) const = default;
};
struct SinBoleto {
    std::string texto;
    bool operator==(const SinBoleto&) const = default;
};
using ResultadoDeBoleto = std::variant<Boleto, CredencialRevocada, Prohibido, SinBoleto>;

// What one wait for a message of the relay gave.
struct SinMensaje {};        // nothing within the wait
struct CerradaPorLaSala {};  // the relay closed the connection, or it was closed already
struct MensajeIgnorable {};  // a binary message
struct MensajeDeTexto {
    std::string texto;
};
struct FalloDeRed {
    std::string texto;
};
using Recibido =
    std::variant<SinMensaje, CerradaPorLaSala, MensajeIgnorable, MensajeDeTexto, FalloDeRed>;

// One open WebSocket connection with the relay. Closing the socket is the destructor's job.
class ConexionDeSala {
  public:
    virtual ~ConexionDeSala() = default;
    // Sends one text message, within the network limit. Error: why it did not go.
    virtual std::expected<void, std::string> enviar(std::string_view texto) = 0;
    // Waits at most `espera` for one message; WebSocket-level pings are answered meanwhile.
    virtual Recibido recibir(std::chrono::milliseconds espera) = 0;
    // Sends a close frame without a status code; whether it went does not matter.
    virtual void cerrar_sin_estado() = 0;
};

class RedDeSala {
  public:
    virtual ~RedDeSala() = default;
    // POST {api}/agente/boleto with the credential; blocking, bounded by tiempos.limite_de_red.
    virtual ResultadoDeBoleto pedir_boleto(std::string_view token, std::string_view api,
                                           const TiemposDeSala& tiempos) = 0;
    // TCP connect and the TLS and WebSocket handshakes, each bounded by tiempos.limite_de_red.
    virtual std::expected<std::unique_ptr<ConexionDeSala>, std::string> conectar(
        const DireccionDeSala& direccion, const TiemposDeSala& tiempos) = 0;
};

}  // namespace impresora
