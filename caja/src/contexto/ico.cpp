/*
 * Parses the directory of a .ico file and picks or extracts PNG-stored images from it. leer_ico
 * checks the 6-byte header and each 16-byte directory entry and returns spans into the input, so
 * the input bytes must outlive the result. icono_desde_ico selects an image with elegir, decodes
 * it and resizes it. png_desde_ico returns an exact-size PNG untouched.
 */
#include "caja/src/contexto/ico.hpp"

#include <algorithm>
#include <array>

#include "incrustado/iconos.hpp"

namespace caja::contexto {

namespace {

constexpr std::size_t largo_de_cabecera = 6;
constexpr std::size_t largo_de_entrada = 16;
constexpr std::array<std::uint8_t, 8> firma_png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t leer_16(std::span<const std::uint8_t> bytes, std::size_t en) {
    return std::uint32_t(bytes[en]) | std::uint32_t(bytes[en + 1]) << 8;
}

std::uint32_t leer_32(std::span<const std::uint8_t> bytes, std::size_t en) {
    return leer_16(bytes, en) | leer_16(bytes, en + 2) << 16;
}

// A stored width or height byte of 0 means 256, since a byte holds at most 255.
std::uint32_t medida(std::uint8_t byte) {
    return byte == 0 ? 256 : byte;
}

bool es_png(std::span<const std::uint8_t> datos) {
    return datos.size() >= firma_png.size() &&
           std::equal(firma_png.begin(), firma_png.end(), datos.begin());
}

std::uint64_t area(const ImagenDeIco& imagen) {
    return std::uint64_t(imagen.ancho) * imagen.alto;
}

// The image a system would pick to show at that size.
const ImagenDeIco* elegir(const std::vector<ImagenDeIco>& imagenes, TamanoDeIcono tamano) {
    const ImagenDeIco* exacta = nullptr;
    const ImagenDeIco* mayor_cercana = nullptr;
    const ImagenDeIco* la_mayor = nullptr;
    for (const ImagenDeIco& imagen : imagenes) {
        if (imagen.ancho == tamano.ancho && imagen.alto == tamano.alto) {
            // When several entries share the size, only the first exact match is kept.
            exacta = exacta ? exacta : &imagen;
        }
        bool la_cubre = imagen.ancho >= tamano.ancho && imagen.alto >= tamano.alto;
        // Among images at least as large on both sides, the smallest area wins: with 16, 32 and 48
        // pixel squares and a request of 24, the 32 is chosen.
        if (la_cubre && (!mayor_cercana || area(imagen) < area(*mayor_cercana))) {
            mayor_cercana = &imagen;
        }
        if (!la_mayor || area(imagen) > area(*la_mayor)) {
            la_mayor = &imagen;
        }
    }
    // If no image covers the request, the largest is used: a request of 64 over those images gets
    // the 48.
    return exacta ? exacta : mayor_cercana ? mayor_cercana : la_mayor;
}

}  // namespace

std::optional<std::vector<ImagenDeIco>> leer_ico(std::span<const std::uint8_t> ico) {
    // The two reserved bytes must be 0 and the type must be 1, which marks an icon file.
    if (ico.size() < largo_de_cabecera || leer_16(ico, 0) != 0 || leer_16(ico, 2) != 1) {
        return std::nullopt;
    }
    std::size_t cantidad = leer_16(ico, 4);
    if (cantidad == 0 || ico.size() < largo_de_cabecera + cantidad * largo_de_entrada) {
        return std::nullopt;
    }
    std::vector<ImagenDeIco> imagenes;
    for (std::size_t i = 0; i < cantidad; ++i) {
        std::size_t entrada = largo_de_cabecera + i * largo_de_entrada;
        std::uint64_t largo = leer_32(ico, entrada + 8);
        std::uint64_t desde = leer_32(ico, entrada + 12);
        // The sum is done in 64 bits, so a huge offset plus length cannot wrap around and pass the
        // check.
        if (desde + largo > ico.size()) {
            return std::nullopt;
        }
        imagenes.push_back({.ancho = medida(ico[entrada]),
                            .alto = medida(ico[entrada + 1]),
                            .datos = ico.subspan(desde, largo)});
    }
    return imagenes;
}

std::optional<Imagen> icono_desde_ico(std::span<const std::uint8_t> ico, TamanoDeIcono tamano) {
    std::optional<std::vector<ImagenDeIco>> imagenes = leer_ico(ico);
    if (!imagenes || tamano.ancho == 0 || tamano.alto == 0) {
        return std::nullopt;
    }
    // imagenes is never empty here, since a count of 0 was rejected, so elegir returns a non-null
    // pointer.
    const ImagenDeIco* elegida = elegir(*imagenes, tamano);
    if (!es_png(elegida->datos)) {
        return std::nullopt;
    }
    std::optional<Imagen> imagen = decodificar_png(elegida->datos);
    // A PNG whose decoded size differs from what the directory states is refused.
    if (!imagen || imagen->ancho != elegida->ancho || imagen->alto != elegida->alto) {
        return std::nullopt;
    }
    if (imagen->ancho == tamano.ancho && imagen->alto == tamano.alto) {
        return imagen;
    }
    return escalar(*imagen, tamano.ancho, tamano.alto);
}

std::optional<std::span<const std::uint8_t>> png_desde_ico(std::span<const std::uint8_t> ico,
                                                           std::uint32_t lado) {
    std::optional<std::vector<ImagenDeIco>> imagenes = leer_ico(ico);
    if (!imagenes) {
        return std::nullopt;
    }
    for (const ImagenDeIco& imagen : *imagenes) {
        if (imagen.ancho == lado && imagen.alto == lado && es_png(imagen.datos)) {
            return imagen.datos;
        }
    }
    return std::nullopt;
}

std::span<const std::uint8_t> ico_incrustado() {
    return incrustado::iconos.front().bytes;
}

}  // namespace caja::contexto
