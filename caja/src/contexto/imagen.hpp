#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace caja::contexto {

// An image of 8-bit red-green-blue-alpha pixels, in rows from top to bottom.
struct Imagen {
    std::uint32_t ancho = 0;
    std::uint32_t alto = 0;
    std::vector<std::uint8_t> rgba;

    bool operator==(const Imagen&) const = default;
};

// Decodes a PNG file of any colour type into RGBA. None when the bytes are not a whole, valid PNG.
std::optional<Imagen> decodificar_png(std::span<const std::uint8_t> png);

// The image resized to ancho × alto by averaging the area each new pixel covers (weighted by
// alpha, so transparent pixels lend no colour to their neighbours). Both sizes must be non-zero.
Imagen escalar(const Imagen& original, std::uint32_t ancho, std::uint32_t alto);

}  // namespace caja::contexto
