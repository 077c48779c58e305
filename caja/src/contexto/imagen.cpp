/*
 * Decodes PNG bytes into packed RGBA through libpng's simplified API, and resizes such images by
 * box filtering. escalar maps each output pixel to a rectangle of the source. suma_del_area adds
 * up the source pixels under that rectangle, weighted by covered fraction and alpha. The averaged
 * colour is then recovered by dividing by the accumulated alpha.
 */
#include "caja/src/contexto/imagen.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>

namespace caja::contexto {

namespace {

// Larger than any icon; keeps a PNG that claims huge dimensions from asking for gigabytes.
constexpr std::uint64_t pixeles_como_maximo = 4096 * 4096;

struct Suma {
    double rojo = 0, verde = 0, azul = 0, alfa = 0;

    void agregar(std::span<const std::uint8_t, 4> pixel, double peso) {
        // Colour is premultiplied by alpha times coverage, so a fully transparent pixel adds
        // nothing to any sum.
        double alfa_del_pixel = pixel[3] * peso;
        rojo += pixel[0] * alfa_del_pixel;
        verde += pixel[1] * alfa_del_pixel;
        azul += pixel[2] * alfa_del_pixel;
        alfa += alfa_del_pixel;
    }
};

std::uint8_t canal(double valor) {
    // Rounds, then clamps to 0..255, so a value just past the range saturates instead of wrapping
    // in the narrowing cast.
    return static_cast<std::uint8_t>(std::clamp(std::lround(valor), 0L, 255L));
}

double solape(double desde, double hasta, std::uint32_t celda) {
    // Length of the overlap of [desde, hasta) with the unit cell [celda, celda+1). For example,
    // desde 1.5, hasta 3 and celda 1 give 2 − 1.5 = 0.5; disjoint ranges give 0.
    return std::max(0.0, std::min(hasta, celda + 1.0) - std::max(desde, double(celda)));
}

// The pixels of original under the rectangle [izquierda, derecha) × [arriba, abajo), each
// weighted by how much of it the rectangle covers.
Suma suma_del_area(const Imagen& original, double izquierda, double derecha, double arriba,
                   double abajo) {
    Suma suma;
    // Truncating the left and top edges and taking the ceiling of the right and bottom edges
    // visits every source cell the rectangle touches. The min keeps a rounding overshoot inside
    // the image.
    auto hasta_x = std::min<std::uint32_t>(std::ceil(derecha), original.ancho);
    auto hasta_y = std::min<std::uint32_t>(std::ceil(abajo), original.alto);
    for (auto fy = std::uint32_t(arriba); fy < hasta_y; ++fy) {
        for (auto fx = std::uint32_t(izquierda); fx < hasta_x; ++fx) {
            double peso = solape(izquierda, derecha, fx) * solape(arriba, abajo, fy);
            const std::uint8_t* pixel = &original.rgba[(std::size_t(fy) * original.ancho + fx) * 4];
            suma.agregar(std::span<const std::uint8_t, 4>(pixel, 4), peso);
        }
    }
    return suma;
}

}  // namespace

std::optional<Imagen> decodificar_png(std::span<const std::uint8_t> png) {
    png_image lectura{};
    lectura.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&lectura, png.data(), png.size())) {
        return std::nullopt;
    }
    // The product is taken in 64 bits so that the check itself cannot overflow for 32-bit width
    // and height.
    if (std::uint64_t(lectura.width) * lectura.height > pixeles_como_maximo) {
        // Once begin_read has succeeded, every early exit must free the read state.
        png_image_free(&lectura);
        return std::nullopt;
    }
    // The format is set before PNG_IMAGE_SIZE, so the buffer is sized for 4 bytes per pixel.
    lectura.format = PNG_FORMAT_RGBA;
    Imagen imagen{.ancho = lectura.width, .alto = lectura.height};
    imagen.rgba.resize(PNG_IMAGE_SIZE(lectura));
    // A row stride of 0 asks for packed rows from top to bottom.
    if (!png_image_finish_read(&lectura, nullptr, imagen.rgba.data(), 0, nullptr)) {
        png_image_free(&lectura);
        return std::nullopt;
    }
    return imagen;
}

Imagen escalar(const Imagen& original, std::uint32_t ancho, std::uint32_t alto) {
    Imagen escalada{.ancho = ancho, .alto = alto};
    escalada.rgba.resize(std::size_t(ancho) * alto * 4);
    // Shrinking 128 to 32 gives a step of 4, so output pixel x covers source columns 4x up to
    // 4x+4.
    const double paso_x = double(original.ancho) / ancho;
    const double paso_y = double(original.alto) / alto;
    for (std::uint32_t y = 0; y < alto; ++y) {
        for (std::uint32_t x = 0; x < ancho; ++x) {
            Suma suma =
                suma_del_area(original, x * paso_x, (x + 1) * paso_x, y * paso_y, (y + 1) * paso_y);
            std::uint8_t* destino = &escalada.rgba[(std::size_t(y) * ancho + x) * 4];
            // A pixel whose area held no alpha stays all zero from the resize, which is
            // transparent black; this also avoids dividing by zero.
            if (suma.alfa > 0) {
                destino[0] = canal(suma.rojo / suma.alfa);
                destino[1] = canal(suma.verde / suma.alfa);
                destino[2] = canal(suma.azul / suma.alfa);
                // Alpha is averaged over the rectangle's area, paso_x × paso_y. A 4×4 box of
                // opaque pixels sums to 16 × 255 and yields 255.
                destino[3] = canal(suma.alfa / (paso_x * paso_y));
            }
        }
    }
    return escalada;
}

}  // namespace caja::contexto
