#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace comun {

// SHA-256 of all of datos as 64 lower-case hexadecimal digits. Never fails.
std::string sha256_en_hex(std::string_view datos);

// cantidad bytes from the system's cryptographic random generator, or the generator's failure
// text ("unexpected situation").
std::expected<std::string, std::string> bytes_al_azar(std::size_t cantidad);

}  // namespace comun
