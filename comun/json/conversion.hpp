#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace comun::json {

// Conversions of one parsed value into a field's type. A refusal is the text
// "invalid type: {}, expected {}" (or "invalid value" for an integer out of range), with no
// position: the value was read already.

// A string: its text. Expected "a string".
std::expected<std::string, std::string> a_texto(const nlohmann::json& valor);

// true or false. Expected "a boolean".
std::expected<bool, std::string> a_booleano(const nlohmann::json& valor);

// An integer from 0 to 65535, written without fraction or exponent. Expected "u16".
std::expected<std::uint16_t, std::string> a_u16(const nlohmann::json& valor);

// An array whose elements are all strings. Expected "a sequence", and "a string" for an element.
std::expected<std::vector<std::string>, std::string> a_lista_de_textos(const nlohmann::json& valor);

}  // namespace comun::json
