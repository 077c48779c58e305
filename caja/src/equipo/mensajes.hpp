#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "caja/src/equipo/equipo.hpp"
#include "caja/src/estados.hpp"
#include "caja/src/marco/aplicacion.hpp"

namespace caja::equipo {

// Answers a page message whose "tipo" is "equipo" (pedido is that parsed object), always with a
// reply text. It works on the point of sale's record whatever page sent it; "reabrir" and
// "estrenar_de_nuevo" restart the program through aplicacion.
std::string atender_equipo(const nlohmann::json& pedido, marco::Aplicacion& aplicacion,
                           const DatosEquipo& datos);

// {"error":codigo,"id":id,"mensaje":mensaje,"ok":false}, compact.
std::string responder_error(const nlohmann::json& id, std::string_view codigo,
                            std::string_view mensaje);

// {"id","recordadoEn"}: what the page sees of a record.
nlohmann::json equipo_a_json(const Equipo& equipo);

}  // namespace caja::equipo
