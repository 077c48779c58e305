/*
 * Checks that on Windows the default data folder is LOCALAPPDATA plus VorbelImpresora, and that
 * with LOCALAPPDATA empty the user's base is the system temporary folder.
 */
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "comun/carpetas.hpp"
#include "impresora/src/registro.hpp"

namespace {

// LOCALAPPDATA names the base folder; without it, the system's temporary folder does.
TEST(CarpetaPorOmisionEnWindows, LocalAppDataOLaCarpetaTemporal) {
    // The old value is saved and restored at the end; an unset variable comes back as empty.
    const wchar_t* antes = _wgetenv(L"LOCALAPPDATA");
    const std::wstring guardada = antes == nullptr ? L"" : antes;

    ASSERT_EQ(_wputenv_s(L"LOCALAPPDATA", L"D:\\Usuarios\\caja\\AppData\\Local"), 0);
    EXPECT_EQ(impresora::carpeta_de_datos_por_omision(),
              std::filesystem::path(L"D:\\Usuarios\\caja\\AppData\\Local\\VorbelImpresora"));

    ASSERT_EQ(_wputenv_s(L"LOCALAPPDATA", L""), 0);  // removes it
    EXPECT_EQ(comun::base_de_datos_del_usuario().ruta, std::filesystem::temp_directory_path());

    _wputenv_s(L"LOCALAPPDATA", guardada.c_str());
}

}  // namespace
