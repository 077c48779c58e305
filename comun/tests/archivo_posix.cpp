#include <gtest/gtest.h>

#include "comun/archivo.hpp"
#include "comun/tests/carpeta_temporal.hpp"

namespace {

TEST(LeerArchivoPosix, ElErrorEsElTextoDelSistema) {
    comun::pruebas::CarpetaTemporal carpeta;
    EXPECT_EQ(comun::leer_archivo(carpeta / "no-esta").error(),
              "No such file or directory (os error 2)");
    EXPECT_EQ(comun::leer_archivo(carpeta.ruta()).error(), "Is a directory (os error 21)");
}

}  // namespace
