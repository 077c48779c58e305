#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace impresora {

// The reply to a page request: one JSON object with "id" and "ok", plus "error" and "mensaje"
// on a failure, or the request's own members on a success. Object keys stay in ascending byte
// order at every level, and comun::json::escribir_json writes it as the page receives it.
using Respuesta = nlohmann::json;

// The id a reply echoes: a copy of the request's top-level member "id" when the request is an
// object that has one, else null.
nlohmann::json id_del_pedido(const nlohmann::json& pedido);

// {"id": id, "ok": true}, for the caller to add its members to.
Respuesta respuesta_exitosa(nlohmann::json id);

// {"error": codigo, "id": id, "mensaje": mensaje, "ok": false}.
Respuesta respuesta_de_error(nlohmann::json id, std::string_view codigo, std::string_view mensaje);

}  // namespace impresora
