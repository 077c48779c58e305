/*
 * Checks that file errors on Windows read as the system's message followed by the Win32 code.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "comun/archivos.hpp"
#include "comun/errores_win32.hpp"
#include "comun/tests/carpeta_temporal.hpp"

namespace {

using comun::pruebas::CarpetaTemporal;

// A file error reads as the system's message for the Win32 code and the code itself.
std::string texto_de_windows(DWORD codigo) {
    std::string mensaje = comun::mensaje_de_windows(codigo);
    // An empty message would leave only the code to compare, so it is flagged here.
    EXPECT_NE(mensaje, "") << codigo;
    return fmt::format("{} (os error {})", mensaje, codigo);
}

TEST(ArchivosEnWindows, LosErroresDicenElTextoYElCodigoDeWindows) {
    CarpetaTemporal carpeta;
    EXPECT_EQ(
        comun::escribir_reemplazando(carpeta / "falta" / "a", carpeta / "falta" / "a.tmp", "x"),
        std::unexpected(texto_de_windows(ERROR_PATH_NOT_FOUND)));
    std::filesystem::create_directory(carpeta / "carpeta");
    // Windows refuses to remove a folder as a file with access denied.
    EXPECT_EQ(comun::quitar_archivo(carpeta / "carpeta"),
              std::unexpected(texto_de_windows(ERROR_ACCESS_DENIED)));
}

}  // namespace
