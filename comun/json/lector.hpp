#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "comun/json/error.hpp"

namespace comun::json {

// Reads one strict JSON value that fills the whole text (whitespace aside). Objects keep each
// key once, the last one written winning, in ascending byte order; non-negative integers come
// back as uint64, negative ones as int64, and -0, every fraction or exponent and integers beyond
// 64 bits as double. At most 127 levels of arrays and objects are read. Strings must be UTF-8.
// Never throws: a refusal carries its message and position.
Resultado<nlohmann::json> leer_json(std::string_view texto);

}  // namespace comun::json
