#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace caja::marco {

// Expands a brotli (RFC 7932) stream whole; an error for a damaged or truncated one.
std::expected<std::string, std::string> expandir_brotli(std::string_view comprimido);

}  // namespace caja::marco
