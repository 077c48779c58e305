#include "comun/errores_win32.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ErroresDeWindows, ElCodigoSigueLaReglaDeHresultDeWin32) {
    struct Caso {
        std::uint32_t error;
        comun::CodigoDeWindows hresult;
    };
    const Caso casos[] = {
        {0, 0},                    // no error recorded
        {1801, 0x80070709},        // ERROR_INVALID_PRINTER_NAME
        {5, 0x80070005},           // ERROR_ACCESS_DENIED
        {0x12345678, 0x80075678},  // only the low 16 bits are kept
        {0x80004005, 0x80004005},  // already an HRESULT: negative, unchanged
        {0xD0000022, 0xD0000022},  // a wrapped NTSTATUS: unchanged
        {0x7FFFFFFF, 0x8007FFFF},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(comun::hresult_de_win32(caso.error), caso.hresult) << caso.error;
    }
}

TEST(ErroresDeWindows, ElMensajePierdeLosBlancosYFinesDeLineaDelFinal) {
    struct Caso {
        std::u16string sistema;
        std::string mostrado;
    };
    const Caso casos[] = {
        {u"Invalid printer name.\r\n", "Invalid printer name."},
        {u"Acceso denegado. \t\v\f\r\n ", "Acceso denegado."},
        {u"  dentro\r\nse queda\r\n", "  dentro\r\nse queda"},
        {u"\r\n", ""},
        {u"", ""},
        {u"mal\xD800\r\n", "mal\xEF\xBF\xBD"},
        {u"sigue\u00A0", "sigue\xC2\xA0"},  // only the blank and U+0009 to U+000D go
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(comun::limpiar_mensaje_de_windows(caso.sistema), caso.mostrado);
    }
}

}  // namespace
