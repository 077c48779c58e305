#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace comun {

// A plain decimal of ASCII digits only (no sign, no blanks), at most `maximo`. Several small text
// formats (versions, attempt counts, ports) read their numbers this way.
std::optional<std::uint64_t> leer_entero_sin_signo(std::string_view digitos, std::uint64_t maximo);

}  // namespace comun
