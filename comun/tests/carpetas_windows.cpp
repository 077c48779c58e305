#include <windows.h>

#include <gtest/gtest.h>

#include "comun/carpetas.hpp"
#include "comun/error_del_sistema.hpp"
#include "comun/errores_win32.hpp"
#include "comun/tests/carpeta_temporal.hpp"

namespace {

// A file in the way fails the creation of its own name, also when a folder inside it was asked.
TEST(CrearCarpetasEnWindows, ElErrorEsElQueDioWindows) {
    comun::pruebas::CarpetaTemporal carpeta;
    comun::pruebas::escribir_todo(carpeta / "simulada", "un archivo");
    ASSERT_NE(comun::mensaje_de_windows(ERROR_ALREADY_EXISTS), "");
    EXPECT_EQ(comun::crear_carpetas(carpeta / "simulada"),
              std::unexpected(comun::texto_de_error_del_sistema(ERROR_ALREADY_EXISTS)));
    EXPECT_EQ(comun::crear_carpetas(carpeta / "simulada" / "dentro"),
              std::unexpected(comun::texto_de_error_del_sistema(ERROR_ALREADY_EXISTS)));
}

}  // namespace
