/*
 * Tests for replacing a file through a temporary name and for removing one: the target ends with
 * exactly the new bytes and the temporary is gone.
 */
#include "comun/archivos.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "comun/tests/carpeta_temporal.hpp"

namespace {

using comun::pruebas::CarpetaTemporal;
using comun::pruebas::escribir_todo;
using comun::pruebas::leer_todo;
namespace fs = std::filesystem;

TEST(EscribirReemplazando, DejaElContenidoNuevoYNingunTemporal) {
    CarpetaTemporal carpeta;
    escribir_todo(carpeta / "a.json", "viejo y largo");
    ASSERT_TRUE(comun::escribir_reemplazando(carpeta / "a.json", carpeta / "a.json.tmp", "nuevo"));
    EXPECT_EQ(leer_todo(carpeta / "a.json"), "nuevo");
    EXPECT_FALSE(fs::exists(carpeta / "a.json.tmp"));

    // Empty content still leaves a regular file, of size zero.
    ASSERT_TRUE(comun::escribir_reemplazando(carpeta / "b", carpeta / "b.tmp", ""));
    EXPECT_TRUE(fs::is_regular_file(carpeta / "b"));
    EXPECT_EQ(fs::file_size(carpeta / "b"), 0u);
}

TEST(EscribirReemplazando, UnTemporalViejoSeTrunca) {
    CarpetaTemporal carpeta;
    // This leftover is longer than the new content, so without truncation its tail would end up in
    // the target.
    escribir_todo(carpeta / "a.tmp", "resto de un intento fallido, mas largo");
    ASSERT_TRUE(comun::escribir_reemplazando(carpeta / "a", carpeta / "a.tmp", "ok"));
    EXPECT_EQ(leer_todo(carpeta / "a"), "ok");
}

TEST(QuitarArchivo, UnoQueNoExisteCuentaComoQuitado) {
    CarpetaTemporal carpeta;
    escribir_todo(carpeta / "a", "x");
    EXPECT_TRUE(comun::quitar_archivo(carpeta / "a"));
    EXPECT_FALSE(fs::exists(carpeta / "a"));
    // The second call finds nothing to remove and still succeeds.
    EXPECT_TRUE(comun::quitar_archivo(carpeta / "a"));
}

}  // namespace
