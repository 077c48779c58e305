#include "comun/archivos.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "comun/tests/carpeta_temporal.hpp"

// The failures read as the system words them: the POSIX texts are pinned here.
namespace {

using comun::pruebas::CarpetaTemporal;
using comun::pruebas::escribir_todo;
using comun::pruebas::leer_todo;
namespace fs = std::filesystem;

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
