#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "caja/src/contexto/imagen.hpp"

namespace caja::contexto {

struct TamanoDeIcono {
    std::uint32_t ancho = 0;
    std::uint32_t alto = 0;

    bool operator==(const TamanoDeIcono&) const = default;
};

// The size of the default window icon from the platform's large-icon metrics: a metric of 0 or
// less (the platform gives none) stands for 32 pixels.
TamanoDeIcono tamano_de_icono(int metrica_ancho, int metrica_alto);

// The icon that the desktop layer gives a window that has no icon of its own, in the size the
// platform asks for. None when it cannot be made; that is never reported.
std::optional<Imagen> icono_por_omision();

// Steps for icon bitmaps that come as 32-bit blue-green-red-alpha pixels with a separate
// transparency mask in the same pixel format.

// Icons drawn before alpha channels existed leave every alpha byte 0 and keep their
// transparency in the mask. Such pixels get alpha 255 where the mask pixel's first byte is 0
// and 0 elsewhere, for as many pixels as both hold; pixels with any non-zero alpha byte are kept
// as they are and the mask is never read. False when the mask was needed and could not be read.
bool completar_alfa(std::span<std::uint8_t> pixeles,
                    const std::function<std::optional<std::vector<std::uint8_t>>()>& leer_mascara);

// Blue-green-red-alpha pixels become red-green-blue-alpha, in place.
void bgra_a_rgba(std::span<std::uint8_t> pixeles);

}  // namespace caja::contexto
