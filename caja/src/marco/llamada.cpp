#include "caja/src/marco/llamada.hpp"

#include <utility>

#include <fmt/format.h>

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

bool Llamada::resolver(nlohmann::json valor) const {
    return responder(Respuesta{.ok = true, .valor = std::move(valor)});
}

bool Llamada::rechazar(std::string error) const {
    return responder(Respuesta{.ok = false, .error = std::move(error)});
}

std::expected<std::string, std::string> Llamada::argumento_de_texto(std::string_view nombre) const {
    auto error = [&](std::string_view descripcion) {
        return std::unexpected(fmt::format("invalid args `{}` for command `{}`: {}", nombre,
                                           estado_->comando, descripcion));
    };
    nlohmann::json argumentos;
    try {
        argumentos = nlohmann::json::parse(estado_->argumentos);
    } catch (const nlohmann::json::parse_error& fallo) {
        return error(fallo.what());
    }
    if (!argumentos.is_object()) {
        return error(fmt::format("invalid type: {}, expected a map", describir_valor(argumentos)));
    }
    auto miembro = argumentos.find(nombre);
    if (miembro == argumentos.end()) {
        return error(fmt::format("missing field `{}`", nombre));
    }
    if (!miembro->is_string()) {
        return error(fmt::format("invalid type: {}, expected a string", describir_valor(*miembro)));
    }
    return std::move(miembro->get_ref<std::string&>());
}

std::string error_de_permiso(std::string_view comando) {
    return fmt::format("command `{}` not allowed", comando);
}

std::string error_sin_respuesta(std::string_view comando) {
    return fmt::format("command `{}` ended without an answer", comando);
}

std::string describir_valor(const nlohmann::json& valor) {
    switch (valor.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return fmt::format("boolean `{}`", valor.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return fmt::format("integer `{}`", valor.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            return fmt::format("integer `{}`", valor.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float:
            return fmt::format("floating point `{}`", valor.get<double>());
        case nlohmann::json::value_t::string:
            return fmt::format("string {}", valor.dump());
        case nlohmann::json::value_t::array:
            return "sequence";
        default:
            return "map";
    }
}

}  // namespace caja::marco
