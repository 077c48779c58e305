#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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

// A relative LOCALAPPDATA is fixed from the folder the program started in, so the installer, which
// starts in another folder, is handed the same data.
TEST(CarpetaDeDatosDelUsuario, UnaBaseRelativaQuedaFijaDesdeLaCarpetaDeInicio) {
    std::optional<std::wstring> antes;
    if (const wchar_t* valor = _wgetenv(L"LOCALAPPDATA")) {
        antes = valor;
    }
    ASSERT_EQ(_wputenv_s(L"LOCALAPPDATA", L"datos"), 0);
    auto carpeta = comun::carpeta_de_datos_del_usuario("VorbelCaja");
    _wputenv_s(L"LOCALAPPDATA", antes ? antes->c_str() : L"");
    EXPECT_EQ(carpeta, std::filesystem::current_path() / "datos" / "VorbelCaja");
}

}  // namespace
