#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace impresora::actualizador {

// SHA-512 of all of datos.
std::array<std::uint8_t, 64> sha512(std::string_view datos);

}  // namespace impresora::actualizador
