#include "caja/src/marco/llamada.hpp"

#include <utility>

#include <fmt/format.h>

#include "comun/json/descripcion.hpp"
#include "comun/json/lector.hpp"

namespace caja::marco {

Llamada::Llamada(std::string comando, std::string etiqueta_de_ventana, OrigenDeLlamada origen,
                 std::string argumentos, EntregaDeRespuesta entrega)
    : estado_(std::make_shared<Estado>()) {
    estado_->comando = std::move(comando);
    estado_->etiqueta = std::move(etiqueta_de_ventana);
    estado_->origen = std::move(origen);
    estado_->argumentos = std::move(argumentos);
    estado_->entrega = std::move(entrega);
}

Llamada::Estado::~Estado() {
    if (!respondida.exchange(true) && entrega) {
        entrega(Respuesta{.ok = false, .error = error_sin_respuesta(comando)});
    }
}

bool Llamada::responder(Respuesta respuesta) const {
    if (estado_->respondida.exchange(true)) {
        return false;
    }
    if (estado_->entrega) {
        estado_->entrega(std::move(respuesta));
    }
    return true;
}

bool Llamada::resolver(nlohmann::json valor, std::shared_ptr<void> tras_llegar) const {
    return responder(
        Respuesta{.ok = true, .valor = std::move(valor), .tras_llegar = std::move(tras_llegar)});
}

bool Llamada::rechazar(std::string error, std::shared_ptr<void> tras_llegar) const {
    return responder(
        Respuesta{.ok = false, .error = std::move(error), .tras_llegar = std::move(tras_llegar)});
}

std::expected<std::string, std::string> Llamada::argumento_de_texto(std::string_view nombre) const {
    auto error = [&](std::string_view descripcion) {
        return std::unexpected(fmt::format("invalid args `{}` for command `{}`: {}", nombre,
                                           estado_->comando, descripcion));
    };
    // The arguments are read here, on the thread the handler hands the call to, never on the
    // main thread: a ticket to print makes them large.
    auto leidos = comun::json::leer_json(estado_->argumentos);
    if (!leidos) {
        return error(leidos.error().texto());
    }
    nlohmann::json& argumentos = *leidos;
    if (!argumentos.is_object()) {
        return error(comun::json::tipo_invalido(comun::json::describir(argumentos), "a map"));
    }
    auto miembro = argumentos.find(nombre);
    if (miembro == argumentos.end()) {
        return error(fmt::format("missing field `{}`", nombre));
    }
    if (!miembro->is_string()) {
        return error(comun::json::tipo_invalido(comun::json::describir(*miembro),
                                                comun::json::esperado::TEXTO));
    }
    return std::move(miembro->get_ref<std::string&>());
}

namespace {

// No command is longer; a refused name longer than this is echoed by its start only, so a huge
// one costs the refusal nothing.
constexpr std::size_t CARACTERES_DEL_ECO = 256;

// The name's first CARACTERES_DEL_ECO characters (UTF-8 sequences, counted by their lead bytes),
// then an ellipsis when something was left out.
std::string eco_del_nombre(std::string_view comando) {
    std::size_t caracteres = 0;
    for (std::size_t i = 0; i < comando.size(); ++i) {
        bool continuacion = (static_cast<unsigned char>(comando[i]) & 0xC0) == 0x80;
        if (!continuacion && caracteres++ == CARACTERES_DEL_ECO) {
            return std::string(comando.substr(0, i)) + "…";
        }
    }
    return std::string(comando);
}

}  // namespace

std::string error_de_permiso(std::string_view comando) {
    return fmt::format("command `{}` not allowed", eco_del_nombre(comando));
}

std::string error_sin_respuesta(std::string_view comando) {
    return fmt::format("command `{}` ended without an answer", comando);
}

}  // namespace caja::marco
