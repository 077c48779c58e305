/*
 * Checks that a wide path holding an unpaired surrogate still becomes text, with the surrogate
 * replaced.
 */
#include <gtest/gtest.h>

#include "comun/rutas.hpp"

namespace {

TEST(TextoDeRutaEnWindows, UnSustitutoSueltoSeReemplazaSinFallar) {
    EXPECT_EQ(comun::texto_de_ruta(std::filesystem::path(L"C:\\datos\xD800x\\simulada")),
              "C:\\datos\xEF\xBF\xBDx\\simulada");
}

}  // namespace
