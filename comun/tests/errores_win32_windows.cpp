#include <windows.h>

#include <gtest/gtest.h>

#include "comun/errores_win32.hpp"

namespace {

TEST(ErroresDeWindowsEnWindows, ElCodigoEsElUltimoErrorComoHresult) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(comun::codigo_de_windows(), 0x80070709u);
    SetLastError(0);
    EXPECT_EQ(comun::codigo_de_windows(), 0u);
}

TEST(ErroresDeWindowsEnWindows, ElMensajeEsElTextoDelSistemaSinFinDeLinea) {
    EXPECT_EQ(comun::mensaje_de_windows(0x80070709), "Invalid printer name.");
    // A code the system has no text for gives an empty text, with no number added.
    EXPECT_EQ(comun::mensaje_de_windows(0x8007FFFF), "");
}

}  // namespace
