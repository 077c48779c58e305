/*
 * Tests for creating nested folders and for choosing the per-user data base from LOCALAPPDATA,
 * XDG_DATA_HOME and HOME, with a shared temporary folder as the last resort.
 */
#include "comun/carpetas.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "comun/tests/carpeta_temporal.hpp"

namespace {

using comun::pruebas::CarpetaTemporal;
namespace fs = std::filesystem;

TEST(CrearCarpetas, CreaLosPadresQueFaltanYAceptaLaQueYaEsta) {
    CarpetaTemporal carpeta;
    const fs::path honda = carpeta / "a" / "b" / "c";
    ASSERT_TRUE(comun::crear_carpetas(honda));
    EXPECT_TRUE(fs::is_directory(honda));
    // Asking again for a folder that is already there succeeds, both at the same depth and higher
    // up.
    EXPECT_TRUE(comun::crear_carpetas(honda));
    EXPECT_TRUE(comun::crear_carpetas(carpeta / "a"));
}

TEST(CrearCarpetas, UnArchivoEnElCaminoEsUnError) {
    CarpetaTemporal carpeta;
    comun::pruebas::escribir_todo(carpeta / "simulada", "un archivo");
    auto creada = comun::crear_carpetas(carpeta / "simulada");
    ASSERT_FALSE(creada.has_value());
    // Only the shape of the error is checked, the system's text followed by " (os error N)", since
    // the wording differs by platform.
    EXPECT_NE(creada.error().find(" (os error "), std::string::npos) << creada.error();
    EXPECT_FALSE(comun::crear_carpetas(carpeta / "simulada" / "dentro").has_value());
}

// Where the per-user data folders lie, from the variables the rule reads.
TEST(BaseDeDatos, SigueElOrdenDeLasVariables) {
    using V = std::optional<std::string_view>;
    struct Caso {
        V localappdata, xdg, home;
        comun::BaseDeDatos esperada;
    };
    const fs::path temporal = "/tmp";
    // The rows fix the order: a non-empty LOCALAPPDATA wins; then an absolute XDG_DATA_HOME; then
    // an absolute HOME with .local/share added; else the temporary folder, marked compartida.
    // Empty or relative values are passed over, so XDG "relativa" with HOME "/h" gives
    // "/h/.local/share".
    const Caso casos[] = {
        {"/l/AppData/Local", "/x", "/h", {.ruta = "/l/AppData/Local"}},
        {std::nullopt, "/x/datos", "/h", {.ruta = "/x/datos"}},
        {"", "/x/datos", "/h", {.ruta = "/x/datos"}},
        {std::nullopt, std::nullopt, "/h", {.ruta = "/h/.local/share"}},
        {std::nullopt, "relativa", "/h", {.ruta = "/h/.local/share"}},
        {std::nullopt, "", "/h", {.ruta = "/h/.local/share"}},
        {std::nullopt, std::nullopt, "h/relativa", {.ruta = temporal, .compartida = true}},
        {std::nullopt, std::nullopt, std::nullopt, {.ruta = temporal, .compartida = true}},
        {std::nullopt, "", "", {.ruta = temporal, .compartida = true}},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(comun::elegir_base_de_datos(caso.localappdata, caso.xdg, caso.home, temporal),
                  caso.esperada)
            << caso.esperada.ruta;
    }
}

}  // namespace
