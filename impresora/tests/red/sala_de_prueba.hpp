#pragma once

// The store's API and relay as a Python process (sala_de_prueba.py, on python3-websockets), with
// TLS from a test authority. The test gives orders and waits on the events the peer reports.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/tests/red/autoridad_de_prueba.hpp"

namespace impresora::pruebas {

class SalaEnPython {
  public:
    using Evento = nlohmann::json;
    using Condicion = std::function<bool(const Evento&)>;

    // Starts the peer with the authority's server certificate and waits until it listens.
    explicit SalaEnPython(const AutoridadDePrueba& autoridad);
    SalaEnPython(const SalaEnPython&) = delete;
    SalaEnPython& operator=(const SalaEnPython&) = delete;
    ~SalaEnPython();

    // Sends one order and waits until the peer has carried it out; gives how many open
    // connections it reached.
    int ordenar(const nlohmann::json& orden);
    void responder_boleto(int estado, const std::string& cuerpo) {
        ordenar({{"orden", "boleto"}, {"estado", estado}, {"cuerpo", cuerpo}});
    }
    // Drops every open connection without a close frame; gives how many there were.
    int cortar() {
        nlohmann::json orden;
        orden["orden"] = "cortar";
        return ordenar(orden);
    }
    int enviar(const std::string& texto) {
        return ordenar({{"orden", "enviar"}, {"texto", texto}});
    }
    // Writes the bytes as they are to every connection of the raw relay.
    int enviar_crudo(std::string_view bytes);

    // The events are read by a thread of their own, so what has been read lags behind what the
    // peer has written. Positions count every event read, in the order the peer wrote them.

    // The first event at or after position `desde` that meets the condition, waiting for it
    // up to `limite`; throws when none comes. The condition runs under the peer's lock: it
    // looks only at the event it is given.
    Evento esperar(const Condicion& condicion, std::size_t desde = 0,
                   std::chrono::seconds limite = std::chrono::seconds(60));
    // Waits as esperar does and gives the position just past the event found: where to look
    // for what comes after that event.
    std::size_t esperar_posicion(const Condicion& condicion, std::size_t desde = 0,
                                 std::chrono::seconds limite = std::chrono::seconds(60));
    // The first `cuantos` events of one kind, once that many have come.
    std::vector<Evento> esperar_eventos(const std::string& tipo, std::size_t cuantos,
                                        std::chrono::seconds limite = std::chrono::seconds(60));
    // Every event of one kind the peer wrote before this call: it first waits until the peer has
    // carried out a no-op order, and the peer writes its events in order, so none written
    // earlier is still on its way. An event caused by something still under way in the peer or
    // the program may come later: a check that one did not come first waits for an event that
    // proves it would have.
    std::vector<Evento> eventos(const std::string& tipo);
    // How many events have been read so far: a marker for a later esperar(..., desde). It may
    // lag behind the peer but never runs ahead of it, so take it before the action whose events
    // the test then waits for; after the action it may already count them, and the wait would
    // skip them. To look past an event the test waited for, use esperar_posicion.
    std::size_t cuantos();

    static Condicion de_tipo(std::string tipo) {
        return [tipo](const Evento& e) { return e["evento"] == tipo; };
    }
    static Condicion mensaje(std::string texto) {
        return [texto](const Evento& e) {
            return e["evento"] == "mensaje" && e.value("texto", "") == texto;
        };
    }

    std::string api() const { return "http://127.0.0.1:" + std::to_string(api_); }
    std::string api_tls() const { return "https://localhost:" + std::to_string(api_tls_); }
    std::string sala() const { return "ws://127.0.0.1:" + std::to_string(ws_); }
    std::string sala_tls(std::string_view host = "localhost") const {
        return "wss://" + std::string(host) + ":" + std::to_string(wss_);
    }
    // A relay that answers the opening handshake and then only listens: it never answers a
    // close frame and never ends the TCP connection.
    std::string sala_cruda() const { return "ws://127.0.0.1:" + std::to_string(crudo_); }
    std::string sala_cruda_tls() const { return "wss://localhost:" + std::to_string(crudo_tls_); }
    std::string errores() const;

  private:
    void leer_eventos();
    // Returns once every event the peer wrote before this call has been read.
    void ponerse_al_dia() { ordenar({{"orden", "nada"}}); }
    // The events of one kind read so far.
    std::vector<Evento> leidos(const std::string& tipo);
    // Ends the peer (closing its orders, then by force after a while) and the reader.
    void parar();

    comun::pruebas::CarpetaTemporal carpeta_;
    pid_t pid_ = -1;
    int entrada_ = -1;
    int salida_ = -1;
    std::thread lector_;
    std::mutex mutex_;
    std::condition_variable llegada_;
    std::vector<Evento> eventos_;
    bool terminado_ = false;
    std::uint16_t api_ = 0, api_tls_ = 0, ws_ = 0, wss_ = 0, crudo_ = 0, crudo_tls_ = 0;
};

}  // namespace impresora::pruebas
