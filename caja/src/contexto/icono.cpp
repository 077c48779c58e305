/*
 * Works out icon sizes from platform metrics and turns 32-bit BGRA icon pixels, with an old-style
 * transparency mask, into RGBA.
 */
#include "caja/src/contexto/icono.hpp"

#include <algorithm>
#include <utility>

namespace caja::contexto {

namespace {

constexpr std::uint32_t lado_sin_metrica = 32;

std::uint32_t lado(int metrica) {
    return metrica <= 0 ? lado_sin_metrica : std::uint32_t(metrica);
}

bool tiene_alfa(std::span<const std::uint8_t> pixeles) {
    // Only every fourth byte, each pixel's alpha, is checked; one non-zero alpha anywhere counts
    // as having alpha.
    for (std::size_t i = 3; i < pixeles.size(); i += 4) {
        if (pixeles[i] != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

TamanoDeIcono tamano_de_icono(int metrica_ancho, int metrica_alto) {
    return {.ancho = lado(metrica_ancho), .alto = lado(metrica_alto)};
}

bool completar_alfa(std::span<std::uint8_t> pixeles,
                    const std::function<std::optional<std::vector<std::uint8_t>>()>& leer_mascara) {
    if (tiene_alfa(pixeles)) {
        return true;
    }
    std::optional<std::vector<std::uint8_t>> mascara = leer_mascara();
    if (!mascara) {
        return false;
    }
    // A trailing partial pixel in either buffer is ignored: 10 pixel bytes and 12 mask bytes give
    // 2 pixels.
    std::size_t cuantos = std::min(pixeles.size(), mascara->size()) / 4;
    for (std::size_t i = 0; i < cuantos; ++i) {
        pixeles[i * 4 + 3] = (*mascara)[i * 4] == 0 ? 255 : 0;
    }
    return true;
}

void bgra_a_rgba(std::span<std::uint8_t> pixeles) {
    // The i + 3 bound likewise leaves a trailing partial pixel unswapped.
    for (std::size_t i = 0; i + 3 < pixeles.size(); i += 4) {
        std::swap(pixeles[i], pixeles[i + 2]);
    }
}

}  // namespace caja::contexto
