#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace comun::url {

// The special schemes: http, https, ws, wss, ftp and file.
bool es_especial(std::string_view esquema);

// 80 for http and ws, 443 for https and wss, 21 for ftp; none for every other scheme.
std::optional<std::uint16_t> puerto_por_defecto(std::string_view esquema);

}  // namespace comun::url
