/*
 * Checks that turning a path into text replaces each byte that is not UTF-8.
 */
#include <gtest/gtest.h>

#include "comun/rutas.hpp"

namespace {

TEST(TextoDeRutaEnPosix, LosBytesQueNoSonUtf8SeReemplazan) {
    EXPECT_EQ(comun::texto_de_ruta("/datos\xff\xc3/simulada"),
              "/datos\xEF\xBF\xBD\xEF\xBF\xBD/simulada");
}

}  // namespace
