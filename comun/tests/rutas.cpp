/*
 * Checks that paths convert to and from UTF-8 text unchanged. The test uses a non-ASCII name and a
 * character beyond the basic plane.
 */
#include "comun/rutas.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TextoDeRuta, UnaRutaUnicodeQuedaIgualEnUtf8) {
    const std::filesystem::path ruta(u8"datos/ñandú \U0001F9FE/simulada");
    EXPECT_EQ(comun::texto_de_ruta(ruta), "datos/ñandú \U0001F9FE/simulada");
}

TEST(RutaDeTexto, ElTextoSeLeeComoUtf8EnCadaSistema) {
    const std::filesystem::path ruta = comun::ruta_de_texto("20250303-140509-001-Hola--señor.bin");
    EXPECT_EQ(ruta, std::filesystem::path(u8"20250303-140509-001-Hola--señor.bin"));
    EXPECT_EQ(comun::texto_de_ruta(ruta), "20250303-140509-001-Hola--señor.bin");
}

}  // namespace
