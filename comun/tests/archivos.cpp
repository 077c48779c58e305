#include "comun/archivos.hpp"

#include <sys/stat.h>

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

    ASSERT_TRUE(comun::escribir_reemplazando(carpeta / "b", carpeta / "b.tmp", ""));
    EXPECT_TRUE(fs::is_regular_file(carpeta / "b"));
    EXPECT_EQ(fs::file_size(carpeta / "b"), 0u);
}

TEST(EscribirReemplazando, UnTemporalViejoSeTrunca) {
    CarpetaTemporal carpeta;
    escribir_todo(carpeta / "a.tmp", "resto de un intento fallido, mas largo");
    ASSERT_TRUE(comun::escribir_reemplazando(carpeta / "a", carpeta / "a.tmp", "ok"));
    EXPECT_EQ(leer_todo(carpeta / "a"), "ok");
}

TEST(EscribirReemplazando, LosFallosDanElTextoDelSistemaYNoTocanElArchivo) {
    CarpetaTemporal carpeta;
    escribir_todo(carpeta / "archivo", "x");
    escribir_todo(carpeta / "a.json", "intacto");

    // The folder is a regular file: the temporary file cannot be created.
    EXPECT_EQ(comun::escribir_reemplazando(carpeta / "archivo" / "a.json",
                                           carpeta / "archivo" / "a.json.tmp", "nuevo"),
              std::unexpected("Not a directory (os error 20)"));

    // The temporary name is taken by a folder.
    fs::create_directory(carpeta / "a.json.tmp");
    EXPECT_EQ(comun::escribir_reemplazando(carpeta / "a.json", carpeta / "a.json.tmp", "nuevo"),
              std::unexpected("Is a directory (os error 21)"));
    EXPECT_EQ(leer_todo(carpeta / "a.json"), "intacto");

    // The target is a folder with something in it: the rename fails and the written temporary
    // file stays for the next attempt to replace.
    fs::create_directories(carpeta / "c.json" / "dentro");
    EXPECT_EQ(comun::escribir_reemplazando(carpeta / "c.json", carpeta / "c.json.tmp", "nuevo"),
              std::unexpected("Is a directory (os error 21)"));
    EXPECT_EQ(leer_todo(carpeta / "c.json.tmp"), "nuevo");
}

TEST(QuitarArchivo, UnoQueNoExisteCuentaComoQuitado) {
    CarpetaTemporal carpeta;
    escribir_todo(carpeta / "a", "x");
    EXPECT_TRUE(comun::quitar_archivo(carpeta / "a"));
    EXPECT_FALSE(fs::exists(carpeta / "a"));
    EXPECT_TRUE(comun::quitar_archivo(carpeta / "a"));
}

TEST(QuitarArchivo, OtrosFallosDanElTextoDelSistema) {
    CarpetaTemporal carpeta;
    escribir_todo(carpeta / "archivo", "x");
    EXPECT_EQ(comun::quitar_archivo(carpeta / "archivo" / "a"),
              std::unexpected("Not a directory (os error 20)"));
    fs::create_directory(carpeta / "carpeta");
    EXPECT_EQ(comun::quitar_archivo(carpeta / "carpeta"),
              std::unexpected("Is a directory (os error 21)"));
}

}  // namespace
