#include "comun/carpetas.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "comun/tests/carpeta_temporal.hpp"

namespace {

using comun::pruebas::CarpetaTemporal;
namespace fs = std::filesystem;

TEST(CrearCarpetas, CreaLosPadresQueFaltanYAceptaLaQueYaEsta) {
    CarpetaTemporal carpeta;
    const fs::path honda = carpeta / "a" / "b" / "c";
    ASSERT_TRUE(comun::crear_carpetas(honda));
    EXPECT_TRUE(fs::is_directory(honda));
    EXPECT_TRUE(comun::crear_carpetas(honda));
    EXPECT_TRUE(comun::crear_carpetas(carpeta / "a"));
}

TEST(CrearCarpetas, UnArchivoEnElCaminoEsUnError) {
    CarpetaTemporal carpeta;
    comun::pruebas::escribir_todo(carpeta / "simulada", "un archivo");
    auto creada = comun::crear_carpetas(carpeta / "simulada");
    ASSERT_FALSE(creada.has_value());
    EXPECT_NE(creada.error().find(" (os error "), std::string::npos) << creada.error();
    EXPECT_FALSE(comun::crear_carpetas(carpeta / "simulada" / "dentro").has_value());
}

}  // namespace
