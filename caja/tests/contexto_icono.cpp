/*
 * Tests the icon code: choosing a side from a system metric, filling alpha from a mask, swapping
 * BGRA to RGBA, decoding PNG, scaling, and reading ICO files, the program's own included. Helpers
 * build the inputs: imagen and lisa make RGBA images, png encodes one with libpng, and ico packs
 * PNG payloads behind an ICO header and directory written little-endian.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "caja/src/contexto/ico.hpp"
#include "caja/src/contexto/icono.hpp"
#include "caja/src/contexto/imagen.hpp"

namespace caja::contexto {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One pixel per value: {r, g, b, a}.
Imagen imagen(std::uint32_t ancho, std::uint32_t alto, const std::vector<Bytes>& pixeles) {
    Imagen resultado{.ancho = ancho, .alto = alto};
    for (const Bytes& pixel : pixeles) {
        resultado.rgba.insert(resultado.rgba.end(), pixel.begin(), pixel.end());
    }
    return resultado;
}

Imagen lisa(std::uint32_t lado, Bytes pixel) {
    return imagen(lado, lado, std::vector<Bytes>(std::size_t(lado) * lado, pixel));
}

Bytes png(const Imagen& origen) {
    // libpng's simplified writer is called twice: with a null buffer it only reports the size
    // needed in largo, then it writes; the resize keeps the length the second call reports.
    png_image escritura{};
    escritura.version = PNG_IMAGE_VERSION;
    escritura.width = origen.ancho;
    escritura.height = origen.alto;
    escritura.format = PNG_FORMAT_RGBA;
    png_alloc_size_t largo = 0;
    EXPECT_TRUE(
        png_image_write_to_memory(&escritura, nullptr, &largo, 0, origen.rgba.data(), 0, nullptr));
    Bytes bytes(largo);
    EXPECT_TRUE(png_image_write_to_memory(&escritura, bytes.data(), &largo, 0, origen.rgba.data(),
                                          0, nullptr));
    bytes.resize(largo);
    return bytes;
}

// Low byte first: 0x1234 gives 0x34, then 0x12.
void poner_16(Bytes& bytes, std::uint32_t valor) {
    bytes.push_back(valor & 0xff);
    bytes.push_back(valor >> 8 & 0xff);
}

void poner_32(Bytes& bytes, std::uint32_t valor) {
    poner_16(bytes, valor & 0xffff);
    poner_16(bytes, valor >> 16);
}

struct EntradaDePrueba {
    std::uint32_t lado;  // as the directory states it
    Bytes datos;
};

Bytes ico(const std::vector<EntradaDePrueba>& entradas) {
    Bytes bytes;
    poner_16(bytes, 0);
    poner_16(bytes, 1);
    poner_16(bytes, entradas.size());
    // A 6-byte header and a 16-byte entry per image put the first payload right after the
    // directory: with two entries, at 6 + 32 = 38.
    std::uint32_t desplazamiento = 6 + 16 * entradas.size();
    for (const EntradaDePrueba& entrada : entradas) {
        // A side of 256 does not fit the byte, and ICO writes it as 0.
        bytes.push_back(entrada.lado == 256 ? 0 : entrada.lado);
        bytes.push_back(entrada.lado == 256 ? 0 : entrada.lado);
        bytes.push_back(0);
        bytes.push_back(0);
        poner_16(bytes, 1);
        poner_16(bytes, 32);
        poner_32(bytes, entrada.datos.size());
        poner_32(bytes, desplazamiento);
        desplazamiento += entrada.datos.size();
    }
    for (const EntradaDePrueba& entrada : entradas) {
        bytes.insert(bytes.end(), entrada.datos.begin(), entrada.datos.end());
    }
    return bytes;
}

TEST(Icono, SinMetricaDelSistemaElLadoEs32) {
    // Each axis falls back to 32 on its own when its metric is zero or negative; any positive
    // value, even 1, is kept.
    EXPECT_EQ(tamano_de_icono(0, 0), (TamanoDeIcono{32, 32}));
    EXPECT_EQ(tamano_de_icono(-1, -48), (TamanoDeIcono{32, 32}));
    EXPECT_EQ(tamano_de_icono(48, 0), (TamanoDeIcono{48, 32}));
    EXPECT_EQ(tamano_de_icono(1, 64), (TamanoDeIcono{1, 64}));
}

TEST(Icono, SinNingunAlfaLaTransparenciaSaleDeLaMascara) {
    // Blue-green-red-alpha, every alpha 0.
    Bytes pixeles = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
    int lecturas = 0;
    // The mask reader runs once; the second mask pixel leaves alpha 0, the first and third leave
    // 255.
    bool hecho = completar_alfa(pixeles, [&] {
        ++lecturas;
        return std::optional(Bytes{0, 0, 0, 0, 255, 255, 255, 0, 0, 9, 9, 9});
    });
    EXPECT_TRUE(hecho);
    EXPECT_EQ(lecturas, 1);
    EXPECT_EQ(pixeles, (Bytes{1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 255}));
}

TEST(Icono, ConAlgunAlfaSeGuardaTodoYLaMascaraNoSeLee) {
    // One alpha that is not 0, here the second pixel's 1, is enough for the image to keep its own
    // transparency.
    Bytes pixeles = {1, 2, 3, 0, 4, 5, 6, 1, 7, 8, 9, 0};
    const Bytes original = pixeles;
    bool leida = false;
    EXPECT_TRUE(completar_alfa(pixeles, [&] {
        leida = true;
        return std::optional(Bytes(12, 0));
    }));
    EXPECT_FALSE(leida);
    EXPECT_EQ(pixeles, original);
}

TEST(Icono, LaMascaraSoloAlcanzaLosPixelesQueTiene) {
    Bytes pixeles = {1, 2, 3, 0, 4, 5, 6, 0};
    // A four-byte mask covers the first pixel only; the second keeps alpha 0.
    EXPECT_TRUE(completar_alfa(pixeles, [] { return std::optional(Bytes{0, 0, 0, 0}); }));
    EXPECT_EQ(pixeles, (Bytes{1, 2, 3, 255, 4, 5, 6, 0}));
}

TEST(Icono, UnaMascaraIlegibleEsUnFallo) {
    Bytes pixeles = {1, 2, 3, 0};
    EXPECT_FALSE(completar_alfa(pixeles, [] { return std::optional<Bytes>(); }));
}

TEST(Icono, AzulVerdeRojoPasaARojoVerdeAzul) {
    Bytes pixeles = {10, 20, 30, 40, 50, 60, 70, 80};
    bgra_a_rgba(pixeles);
    EXPECT_EQ(pixeles, (Bytes{30, 20, 10, 40, 70, 60, 50, 80}));
}

TEST(Icono, DecodificaPngEnFilasDeArribaAAbajo) {
    // Four distinct pixels, some half or fully transparent, so the round trip only matches with
    // every row and alpha in place.
    Imagen original =
        imagen(2, 2, {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {1, 2, 3, 4}});
    EXPECT_EQ(decodificar_png(png(original)), original);

    Bytes cortado = png(original);
    cortado.resize(cortado.size() - 20);
    EXPECT_FALSE(decodificar_png(cortado).has_value());
    EXPECT_FALSE(decodificar_png(Bytes{1, 2, 3}).has_value());
}

TEST(Icono, ElEscaladoPromediaSinTenirConLoTransparente) {
    // Each row's two pixels average into one: alpha (255 + 0) / 2 = 127.5 comes out as 128.
    Imagen cuadros = imagen(2, 2, {{200, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 100, 255}, {0, 0, 0, 0}});
    // Half of each new pixel is transparent black; the colour stays the opaque half's.
    EXPECT_EQ(escalar(cuadros, 1, 2), imagen(1, 2, {{200, 0, 0, 128}, {0, 0, 100, 128}}));
    // Doubling repeats each pixel.
    Imagen doble = escalar(cuadros, 4, 4);
    // Halving the doubled image averages four copies of each pixel, which gives back cuadros
    // exactly.
    EXPECT_EQ(escalar(doble, 2, 2), cuadros);
    EXPECT_EQ(std::vector(doble.rgba.begin(), doble.rgba.begin() + 8),
              (Bytes{200, 0, 0, 255, 200, 0, 0, 255}));
}

TEST(Icono, ElIcoDaLaImagenDelTamanoPedidoOLaMasCercanaEscalada) {
    Imagen roja = lisa(2, {255, 0, 0, 255});
    Imagen verde = lisa(4, {0, 255, 0, 255});
    Bytes archivo = ico({{2, png(roja)}, {4, png(verde)}});

    // An exact side returns that image as stored. At 3, equally far from 2 and 4, the 4 is the one
    // scaled down; 1 comes from the 2 and 8 from the 4.
    EXPECT_EQ(icono_desde_ico(archivo, {2, 2}), roja);
    EXPECT_EQ(icono_desde_ico(archivo, {4, 4}), verde);
    EXPECT_EQ(icono_desde_ico(archivo, {3, 3}), lisa(3, {0, 255, 0, 255}));
    EXPECT_EQ(icono_desde_ico(archivo, {1, 1}), lisa(1, {255, 0, 0, 255}));
    EXPECT_EQ(icono_desde_ico(archivo, {8, 8}), lisa(8, {0, 255, 0, 255}));
    // png_desde_ico hands back the stored PNG bytes only for an exact side; 3 has none.
    std::optional<std::span<const std::uint8_t>> de_4 = png_desde_ico(archivo, 4);
    ASSERT_TRUE(de_4.has_value());
    EXPECT_EQ(Bytes(de_4->begin(), de_4->end()), png(verde));
    EXPECT_FALSE(png_desde_ico(archivo, 3).has_value());
}

TEST(Icono, UnIcoMalFormadoNoDaIcono) {
    Bytes bueno = png(lisa(2, {1, 2, 3, 255}));
    Bytes mapa_de_bits = {40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0};
    Bytes desbordado = ico({{2, bueno}});
    desbordado.resize(desbordado.size() - 1);
    // The two cases without a note are an empty file and one shorter than the 6-byte header ico
    // writes.
    const Bytes casos[] = {
        {},
        {0, 0, 1, 0},
        {0, 0, 2, 0, 1, 0},              // a cursor file, not an icon
        {0, 0, 1, 0, 0, 0},              // no images
        {0, 0, 1, 0, 1, 0, 2, 2, 0, 0},  // directory cut short
        desbordado,                      // image runs past the end
        ico({{2, mapa_de_bits}}),        // stored as a bitmap, not PNG
        ico({{4, bueno}}),               // the PNG's size is not the stated one
    };
    for (const Bytes& caso : casos) {
        EXPECT_FALSE(icono_desde_ico(caso, {2, 2}).has_value()) << ::testing::PrintToString(caso);
    }
    // A well-formed file still gives nothing for a requested width of 0.
    EXPECT_FALSE(icono_desde_ico(ico({{2, bueno}}), {0, 2}).has_value());
}

TEST(Icono, ElIcoDelProgramaTraeSeisImagenesPng) {
    std::optional<std::vector<ImagenDeIco>> imagenes = leer_ico(ico_incrustado());
    ASSERT_TRUE(imagenes.has_value());
    std::vector<std::uint32_t> lados;
    // The 256 image, stored as 0 in its directory bytes, is read back as 256, and each decoded PNG
    // must match the side its directory states.
    for (const ImagenDeIco& imagen : *imagenes) {
        EXPECT_EQ(imagen.ancho, imagen.alto);
        std::optional<Imagen> decodificada = decodificar_png(imagen.datos);
        ASSERT_TRUE(decodificada.has_value()) << imagen.ancho;
        EXPECT_EQ(decodificada->ancho, imagen.ancho);
        lados.push_back(imagen.ancho);
    }
    EXPECT_THAT(lados, ::testing::ElementsAre(16, 24, 32, 48, 64, 256));
}

TEST(Icono, ElIconoPorOmisionEsElDe32DelPrograma) {
    std::optional<Imagen> icono = icono_por_omision();
    ASSERT_TRUE(icono.has_value());
    EXPECT_EQ(icono->ancho, 32u);
    EXPECT_EQ(icono->alto, 32u);
    std::optional<std::span<const std::uint8_t>> de_32 = png_desde_ico(ico_incrustado(), 32);
    ASSERT_TRUE(de_32.has_value());
    EXPECT_EQ(icono, decodificar_png(*de_32));
    // Corners are see-through around the drawing; the middle is paper.
    EXPECT_EQ(icono->rgba[3], 0);
    EXPECT_EQ(icono->rgba[(16 * 32 + 16) * 4 + 3], 255);
}

}  // namespace
}  // namespace caja::contexto
