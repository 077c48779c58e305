#include <cerrno>

#include <gtest/gtest.h>

#include "comun/carpetas.hpp"
#include "comun/error_del_sistema.hpp"
#include "comun/tests/carpeta_temporal.hpp"

namespace {

// The library's mkdir -p reports a file in the way as not being a folder.
TEST(CrearCarpetasEnPosix, UnArchivoEnElCaminoNoEsUnaCarpeta) {
    comun::pruebas::CarpetaTemporal carpeta;
    comun::pruebas::escribir_todo(carpeta / "simulada", "un archivo");
    EXPECT_EQ(comun::crear_carpetas(carpeta / "simulada"),
              std::unexpected(comun::texto_de_error_del_sistema(ENOTDIR)));
    EXPECT_EQ(comun::crear_carpetas(carpeta / "simulada" / "dentro"),
              std::unexpected(comun::texto_de_error_del_sistema(ENOTDIR)));
}

}  // namespace
