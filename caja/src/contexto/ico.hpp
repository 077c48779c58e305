#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "caja/src/contexto/icono.hpp"
#include "caja/src/contexto/imagen.hpp"

namespace caja::contexto {

// One image listed in an icon (.ico) file: its size as the directory gives it (a 0 there means
// 256) and its stored bytes, which lie inside the file's bytes.
struct ImagenDeIco {
    std::uint32_t ancho = 0;
    std::uint32_t alto = 0;
    std::span<const std::uint8_t> datos;
};

// The images listed in an icon file. None when the header or the directory is malformed or an
// image lies outside the file.
std::optional<std::vector<ImagenDeIco>> leer_ico(std::span<const std::uint8_t> ico);

// The icon at exactly that size, as a system would load it from the file: the image of that size,
// else the smallest larger one, else the largest, resized when its size differs. Only images
// stored as PNG are read. None when the file, or the chosen image, cannot be read.
std::optional<Imagen> icono_desde_ico(std::span<const std::uint8_t> ico, TamanoDeIcono tamano);

// The PNG bytes of the square image of that side, when the file holds one stored as PNG.
std::optional<std::span<const std::uint8_t>> png_desde_ico(std::span<const std::uint8_t> ico,
                                                           std::uint32_t lado);

// The program's own icon file, compiled into the executable.
std::span<const std::uint8_t> ico_incrustado();

}  // namespace caja::contexto
