#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "impresora/src/registro.hpp"

namespace {

// LOCALAPPDATA names the base folder; without it, the system's temporary folder does.
TEST(BaseDeDatosLocalesEnWindows, LocalAppDataOLaCarpetaTemporal) {
    const wchar_t* antes = _wgetenv(L"LOCALAPPDATA");
    const std::wstring guardada = antes == nullptr ? L"" : antes;

    ASSERT_EQ(_wputenv_s(L"LOCALAPPDATA", L"D:\\Usuarios\\caja\\AppData\\Local"), 0);
    EXPECT_EQ(impresora::base_de_datos_locales(),
              std::filesystem::path(L"D:\\Usuarios\\caja\\AppData\\Local"));
    EXPECT_EQ(impresora::carpeta_de_datos_por_omision(),
              std::filesystem::path(L"D:\\Usuarios\\caja\\AppData\\Local\\VorbelImpresora"));

    ASSERT_EQ(_wputenv_s(L"LOCALAPPDATA", L""), 0);  // removes it
    EXPECT_EQ(impresora::base_de_datos_locales(), std::filesystem::temp_directory_path());

    _wputenv_s(L"LOCALAPPDATA", guardada.c_str());
}

}  // namespace
