/*
 * Runs one relay connection as a loop of passes over a Sesion. sesion_sala builds the address from
 * the ticket, connects, announces whether the printer is ready, then repeats pasada until it
 * yields a final result. Each pass checks that the pairing generation is unchanged, pings every
 * tiempos.ping period (failing if the previous ping got no pong), re-announces readiness when the
 * change counter moved, and waits up to one tic for a message. Texts other than pong are parsed as
 * jobs, printed and answered.
 */
#include "impresora/src/sala/sesion.hpp"

#include <memory>
#include <type_traits>

#include "impresora/src/registro.hpp"
#include "impresora/src/sala/trabajos.hpp"

namespace impresora {

namespace {

// One open connection and what it remembers between passes.
class Sesion {
  public:
    Sesion(const EntornoDeSesion& entorno, const Destino& destino,
           std::unique_ptr<ConexionDeSala> conexion)
        : e_(entorno), destino_(destino), conexion_(std::move(conexion)) {}

    std::expected<void, std::string> anunciar() {
        // The state and the counter are read before the send, so a change made during it differs
        // from cambios_vistos_ and is re-checked on the next pass.
        lista_enviada_ = impresora_lista(e_.impresion, destino_);
        cambios_vistos_ = e_.cambios.contador.load();
        if (auto enviado = conexion_->enviar(mensaje_lista(lista_enviada_, destino_.ancho));
            !enviado) {
            return enviado;
        }
        // conectado is set only once the announcement has gone out.
        e_.sala.emparejamiento.bloquear()->conectado = true;
        registrar_linea(NIVEL_INFO, "Conectado a la sala de la tienda");
        ultimo_ping_ = e_.tiempo.ahora();
        return {};
    }

    // One pass of the loop. Done: the connection ended normally or with the error text.
    struct Seguir {};
    using Paso = std::variant<Seguir, std::expected<void, std::string>>;

    Paso pasada(std::uint64_t generacion) {
        // A changed generation means the page paired again or removed the pairing; the session
        // closes without a status and ends normally.
        if (e_.sala.emparejamiento.bloquear()->generacion != generacion) {
            conexion_->cerrar_sin_estado();
            return std::expected<void, std::string>{};
        }
        const std::uint64_t actual = e_.cambios.contador.load();
        const auto ahora = e_.tiempo.ahora();
        // Example: with a 30 s period, the first pass 30 s after the last ping sends one; if no
        // pong has arrived by the next period, the session fails.
        if (ahora - ultimo_ping_ >= e_.tiempos.ping) {
            if (!pong_recibido_) {
                return std::expected<void, std::string>(
                    std::unexpected(std::string("La sala no contesto el ping")));
            }
            ultimo_ping_ = ahora;
            if (auto enviado = conexion_->enviar("ping"); !enviado) {
                return enviado;
            }
            pong_recibido_ = false;
            // This branch re-checks readiness even when the counter did not move, so a change the
            // counter missed is caught once per period.
            if (auto revisado = revisar_si_esta_lista(actual); !revisado) {
                return revisado;
            }
        } else if (actual != cambios_vistos_) {
            if (auto revisado = revisar_si_esta_lista(actual); !revisado) {
                return revisado;
            }
        }
        // Waiting one tic at most lets the generation and ping checks run roughly once per tic
        // even while the relay is silent.
        return atender(conexion_->recibir(e_.tiempos.tic));
    }

  private:
    std::expected<void, std::string> revisar_si_esta_lista(std::uint64_t actual) {
        // lista_enviada_ changes only after a successful send, so it never records a state the
        // relay did not receive.
        const bool lista = impresora_lista(e_.impresion, destino_);
        if (lista != lista_enviada_) {
            if (auto enviado = conexion_->enviar(mensaje_lista(lista, destino_.ancho)); !enviado) {
                return enviado;
            }
            lista_enviada_ = lista;
        }
        cambios_vistos_ = actual;
        return {};
    }

    Paso atender(Recibido recibido) {
        return std::visit(
            [this](auto& r) -> Paso {
                using T = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<T, CerradaPorLaSala>) {
                    return std::expected<void, std::string>{};
                } else if constexpr (std::is_same_v<T, FalloDeRed>) {
                    return std::expected<void, std::string>(std::unexpected(std::move(r.texto)));
                } else if constexpr (std::is_same_v<T, MensajeDeTexto>) {
                    return atender_texto(r.texto);
                } else {
                    // SinMensaje and MensajeIgnorable both keep the loop going.
                    return Seguir{};
                }
            },
            recibido);
    }

    Paso atender_texto(const std::string& texto) {
        if (texto == "pong") {
            pong_recibido_ = true;
            return Seguir{};
        }
        auto trabajo = leer_trabajo(texto);
        // Texts that are not valid jobs are dropped without reply, and the connection stays open.
        if (!trabajo) {
            return Seguir{};
        }
        auto impreso =
            imprimir_trabajo_de_sala(trabajo->datos, trabajo->titulo, destino_, e_.impresion);
        if (!impreso) {
            registrar_linea(NIVEL_ERROR, "Un trabajo de la sala no salio: " + impreso.error());
        }
        // The result is sent whether or not printing worked; only a failed send ends the session.
        if (auto enviado = conexion_->enviar(mensaje_resultado(impreso.has_value(), *trabajo));
            !enviado) {
            return enviado;
        }
        return Seguir{};
    }

    const EntornoDeSesion& e_;
    // A reference to sesion_sala's argument, so the destination must outlive the Sesion.
    const Destino& destino_;
    std::unique_ptr<ConexionDeSala> conexion_;
    bool lista_enviada_ = false;
    std::uint64_t cambios_vistos_ = 0;
    std::chrono::steady_clock::time_point ultimo_ping_{};
    // Starts true so the first ping is not taken as unanswered.
    bool pong_recibido_ = true;
};

}  // namespace

std::expected<void, std::string> sesion_sala(const EntornoDeSesion& entorno, const Destino& destino,
                                             std::string_view boleto, std::uint64_t generacion) {
    auto direccion = direccion_de_sala(destino.sala, boleto);
    if (!direccion) {
        return std::unexpected(std::move(direccion.error()));
    }
    auto conexion = entorno.red.conectar(*direccion, entorno.tiempos);
    if (!conexion) {
        return std::unexpected(std::move(conexion.error()));
    }
    Sesion sesion(entorno, destino, std::move(*conexion));
    if (auto anunciada = sesion.anunciar(); !anunciada) {
        return anunciada;
    }
    while (true) {
        auto paso = sesion.pasada(generacion);
        // Seguir keeps looping; either expected, value or error, is the session's result.
        if (auto* fin = std::get_if<std::expected<void, std::string>>(&paso)) {
            return std::move(*fin);
        }
    }
}

}  // namespace impresora
