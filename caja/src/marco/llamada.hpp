#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace caja::marco {

// Where a page command comes from: the application's own page, or the address of the top-level
// document that made the call.
struct OrigenDeLlamada {
    bool pagina_local = false;
    std::string url;
};

// The one answer a call gets: a JSON value that the page's promise resolves with, or an error
// text that it rejects with.
struct Respuesta {
    bool ok = true;
    nlohmann::json valor;
    std::string error;
    // Whatever must wait for the answer to reach the page (a restart the call asked for): the
    // layer holds it until the page has the answer, or can no longer get it, then lets go.
    std::shared_ptr<void> tras_llegar;
};

// Receives a call's answer; the layer that made the call decides how it reaches the page.
using EntregaDeRespuesta = std::function<void(Respuesta)>;

// One page command call, as the command handler gets it. Copies share the call: the first answer
// given through any of them is the one the page gets, from whichever thread gives it; later ones
// are ignored. A call that every copy lets go of unanswered is rejected, so no promise in the page
// waits for ever.
class Llamada {
  public:
    Llamada(std::string comando, std::string etiqueta_de_ventana, OrigenDeLlamada origen,
            std::string argumentos, EntregaDeRespuesta entrega);

    // The command name exactly as the page gave it.
    const std::string& comando() const { return estado_->comando; }
    const std::string& etiqueta_de_ventana() const { return estado_->etiqueta; }
    const OrigenDeLlamada& origen() const { return estado_->origen; }
    // The arguments object as the page's JSON text.
    const std::string& argumentos() const { return estado_->argumentos; }

    // Reads a string member of the arguments object. A missing member, one of another kind or
    // arguments that are not an object give the argument error
    // "invalid args `{nombre}` for command `{comando}`: {the reader's error}".
    std::expected<std::string, std::string> argumento_de_texto(std::string_view nombre) const;

    // Answers the call; true when this was its first answer. tras_llegar goes with the answer
    // (Respuesta::tras_llegar), or is let go of at once when the call had its answer already.
    bool resolver(nlohmann::json valor, std::shared_ptr<void> tras_llegar = nullptr) const;
    bool rechazar(std::string error, std::shared_ptr<void> tras_llegar = nullptr) const;
    bool respondida() const { return estado_->respondida.load(); }

  private:
    struct Estado {
        std::string comando;
        std::string etiqueta;
        OrigenDeLlamada origen;
        std::string argumentos;
        EntregaDeRespuesta entrega;
        std::atomic<bool> respondida{false};
        ~Estado();
    };

    bool responder(Respuesta respuesta) const;

    std::shared_ptr<Estado> estado_;
};

// The refusal of a call that the permission does not allow. It names the command as the page gave
// it, only its first 256 characters when it is longer.
std::string error_de_permiso(std::string_view comando);

// The rejection of a call that its handler let go of without answering.
std::string error_sin_respuesta(std::string_view comando);

}  // namespace caja::marco
