/*
 * Builds the JSON replies sent back to the page, each echoing the request's id.
 */
#include "impresora/src/respuesta.hpp"

#include <string>
#include <utility>

namespace impresora {

nlohmann::json id_del_pedido(const nlohmann::json& pedido) {
    // An array, a string or any other non-object request has no id to echo, so the reply carries
    // null.
    if (!pedido.is_object()) {
        return nullptr;
    }
    auto id = pedido.find("id");
    return id == pedido.end() ? nlohmann::json(nullptr) : *id;
}

Respuesta respuesta_exitosa(nlohmann::json id) {
    Respuesta respuesta = nlohmann::json::object();
    respuesta["id"] = std::move(id);
    respuesta["ok"] = true;
    return respuesta;
}

Respuesta respuesta_de_error(nlohmann::json id, std::string_view codigo, std::string_view mensaje) {
    // Members are set in ascending key order: error, id, mensaje, ok.
    Respuesta respuesta = nlohmann::json::object();
    respuesta["error"] = std::string(codigo);
    respuesta["id"] = std::move(id);
    respuesta["mensaje"] = std::string(mensaje);
    respuesta["ok"] = false;
    return respuesta;
}

}  // namespace impresora
