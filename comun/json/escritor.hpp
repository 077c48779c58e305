#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace comun::json {

// The value as compact JSON: no whitespace between tokens, object keys in their map order
// (ascending bytes), UTF-8 unescaped, only '"', '\\' and controls escaped. Integers in decimal;
// doubles in the shortest form that reads back the same, always with a point or an exponent
// (100.0, -0.0, 1e+100); a non-finite double as null. Never throws.
std::string escribir_json(const nlohmann::json& valor);

// Appends the compact form of `valor` to `salida`.
void escribir_json_en(std::string& salida, const nlohmann::json& valor);

// Appends `texto` as one JSON string literal, quotes included, with the same escaping. Bytes
// that are not UTF-8 are written as U+FFFD. For writers whose member order is fixed.
void escribir_cadena(std::string& salida, std::string_view texto);

// Appends a double the way escribir_json writes it.
void escribir_flotante(std::string& salida, double valor);

}  // namespace comun::json
