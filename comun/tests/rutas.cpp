#include "comun/rutas.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TextoDeRuta, UnaRutaUnicodeQuedaIgualEnUtf8) {
    const std::filesystem::path ruta(u8"datos/ñandú \U0001F9FE/simulada");
    EXPECT_EQ(comun::texto_de_ruta(ruta), "datos/ñandú \U0001F9FE/simulada");
}

}  // namespace
