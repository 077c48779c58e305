/*
 * Checks codigo_tras_reiniciar, which turns a restart result into the process exit code. A success
 * gives 0. A failure gives CODIGO_DE_REINICIO_FALLIDO and writes one ERROR line with the reason to
 * the installed log.
 */
#include "caja/src/marco/proceso.hpp"

#include <gtest/gtest.h>

#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/registro.hpp"

namespace caja::marco {

namespace {

// A restart whose new copy did not start ends with a failure code and says why in the log.
TEST(Reinicio, UnaCopiaQueNoArrancaNoTerminaConCero) {
    // A result holding no error gives 0.
    EXPECT_EQ(codigo_tras_reiniciar({}), 0);

    comun::pruebas::CarpetaTemporal registro;
    // A fixed clock makes the timestamp in the expected line exact.
    impresora::fijar_reloj_de_registro([] {
        return impresora::HoraLocal{
            .anio = 2025, .mes = 1, .dia = 2, .hora = 3, .minuto = 4, .segundo = 5};
    });
    impresora::instalar_archivo_de_registro(
        *impresora::ArchivoDeRegistro::abrir_para_anexar(registro / "registro.log"));
    const int codigo = codigo_tras_reiniciar(
        std::unexpected(std::string("No such file or directory (os error 2)")));
    // The log file and clock are process-wide, so both are taken down before the checks and no
    // later test writes into this file.
    impresora::instalar_archivo_de_registro(std::nullopt);
    impresora::fijar_reloj_de_registro(nullptr);

    EXPECT_NE(codigo, 0);
    EXPECT_EQ(codigo, CODIGO_DE_REINICIO_FALLIDO);
    EXPECT_EQ(comun::pruebas::leer_todo(registro / "registro.log"),
              "[2025-01-02 03:04:05] ERROR No se pudo reiniciar: No such file or directory (os "
              "error 2)\n");
}

}  // namespace

}  // namespace caja::marco
