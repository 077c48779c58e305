#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace caja::contexto {

// A file the build put into the executable: its path from its folder, with a leading "/", and its
// bytes as the build stored them (compressed or not, as the table that holds it says).
struct ArchivoIncrustado {
    std::string_view ruta;
    std::span<const std::uint8_t> bytes;
};

}  // namespace caja::contexto
