/*
 * Tests the process-wide log sink and the choice of data folder on POSIX. Each test runs its body
 * inside EXPECT_EXIT, so state that cannot be reset, such as an installed or poisoned sink or a
 * data folder fixed by its first read, stays in a child process. The child reports its checks
 * through its exit code: 0 when all hold, 1 when one fails, and 3 in the last test. The parent
 * only compares that code, and in one case a line on stderr.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "comun/tests/carpeta_temporal.hpp"
#include "comun/tests/entorno_posix.hpp"
#include "impresora/src/registro.hpp"
#include "impresora/src/registro_interno.hpp"

namespace {

using comun::pruebas::CarpetaTemporal;
using comun::pruebas::leer_todo;
using impresora::HoraLocal;

// The fixed clock makes each line's prefix predictable, as in "[2025-01-02 03:04:05] INFO antes"
// below.
HoraLocal dos_de_enero() {
    return {.anio = 2025, .mes = 1, .dia = 2, .hora = 3, .minuto = 4, .segundo = 5};
}

// Process-wide state that cannot be put back (a poisoned sink, a fixed data folder) is tested in
// a child process of its own.
class EnProcesoAparte : public ::testing::Test {
  protected:
    // With the threadsafe style, the child runs the test binary again for this test alone. It does
    // not fork the parent, so the child starts without the parent's threads or its process-wide
    // state.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Nothing is installed yet, so the line has nowhere to go. The child must still reach exit(0)
// without crashing.
TEST_F(EnProcesoAparte, AntesDeInstalarNadaSeEscribeYNadaFalla) {
    EXPECT_EXIT(
        {
            impresora::registrar_linea(impresora::NIVEL_ERROR, "nadie lo ve");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Trace: "antes" is written. Then an exception unwinds while the sink's lock is held, which
// poisons the sink. After that "despues" is dropped, the later install is refused, "tampoco" goes
// nowhere, and the refused file's descriptor ends up closed. So only the one line reaches
// registro.log, and otro.log stays empty.
TEST_F(EnProcesoAparte, ConElSumideroEnvenenadoSeDescartaTodo) {
    CarpetaTemporal carpeta;
    auto ruta = carpeta / "registro.log";
    EXPECT_EXIT(
        {
            impresora::fijar_reloj_de_registro(dos_de_enero);
            impresora::instalar_archivo_de_registro(
                *impresora::ArchivoDeRegistro::abrir_para_anexar(ruta));
            impresora::registrar_linea(impresora::NIVEL_INFO, "antes");
            try {
                // The guard is destroyed during unwinding, with the exception in flight.
                auto guardia = impresora::detalle::sumidero_de_registro().bloquear();
                throw std::runtime_error("falla con el candado tomado");
            } catch (const std::runtime_error&) {
            }
            impresora::registrar_linea(impresora::NIVEL_INFO, "despues");
            // A later install is refused and closes the file it was given.
            auto otro = *impresora::ArchivoDeRegistro::abrir_para_anexar(carpeta / "otro.log");
            int descriptor = otro.descriptor();
            impresora::instalar_archivo_de_registro(std::move(otro));
            impresora::registrar_linea(impresora::NIVEL_INFO, "tampoco");
            bool cerrado = fcntl(descriptor, F_GETFD) == -1;
            bool bien = cerrado && leer_todo(ruta) == "[2025-01-02 03:04:05] INFO antes\n" &&
                        leer_todo(carpeta / "otro.log").empty();
            std::exit(bien ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// LOCALAPPDATA is unset so that XDG_DATA_HOME decides. The first read fixes
// "/datos/xdg/VorbelImpresora". A later fijar_carpeta_de_datos returns false and changes nothing,
// and carpeta_simulada appends "simulada" to the fixed folder.
TEST_F(EnProcesoAparte, LaPrimeraLecturaFijaLaCarpetaPorOmision) {
    EXPECT_EXIT(
        {
            unsetenv("LOCALAPPDATA");
            setenv("XDG_DATA_HOME", "/datos/xdg", 1);
            bool bien = impresora::carpeta_de_datos() == "/datos/xdg/VorbelImpresora" &&
                        !impresora::fijar_carpeta_de_datos("/otra") &&
                        impresora::carpeta_de_datos() == "/datos/xdg/VorbelImpresora" &&
                        impresora::carpeta_simulada() == "/datos/xdg/VorbelImpresora/simulada";
            std::exit(bien ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Only the first set returns true. The second returns false, and the folder stays at the first
// value.
TEST_F(EnProcesoAparte, FijarDosVecesConservaLaPrimera) {
    EXPECT_EXIT(
        {
            bool bien = impresora::fijar_carpeta_de_datos("/primera/VorbelCaja") &&
                        !impresora::fijar_carpeta_de_datos("/segunda/VorbelCaja") &&
                        impresora::carpeta_de_datos() == "/primera/VorbelCaja" &&
                        impresora::carpeta_simulada() == "/primera/VorbelCaja/simulada";
            std::exit(bien ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Sixteen threads race to set and then read the folder. Each thread sets before it reads, so some
// set always comes before the first read. Exactly one set must win, and every thread must read the
// same value.
TEST_F(EnProcesoAparte, EntreHilosSoloUnValorGana) {
    EXPECT_EXIT(
        {
            constexpr int HILOS = 16;
            std::atomic<int> ganadores = 0;
            std::vector<std::filesystem::path> leidas(HILOS);
            {
                std::vector<std::jthread> hilos;
                for (int h = 0; h < HILOS; ++h) {
                    // h is captured by value. leidas is sized up front, so each thread writes only
                    // its own slot and nothing reallocates.
                    hilos.emplace_back([&, h] {
                        if (impresora::fijar_carpeta_de_datos("/c" + std::to_string(h))) {
                            ++ganadores;
                        }
                        leidas[h] = impresora::carpeta_de_datos();
                    });
                }
            }
            bool bien = ganadores == 1;
            for (const auto& leida : leidas) {
                bien = bien && leida == leidas[0];
            }
            std::exit(bien ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// With no home at all the agent's default lies in the shared temporary folder: made for this
// user alone, and never used when someone else already owns a folder by that name.
TEST_F(EnProcesoAparte, SinCasaLaCarpetaPorOmisionEsPrivadaYLaAjenaNoSeUsa) {
    // The parent's folder. The child, rerunning the test, makes one of its own.
    CarpetaTemporal temporal;
    const std::filesystem::path propia = temporal / "VorbelImpresora";
    // All three variables are cleared so that only TMPDIR is left to choose the base folder.
    auto sin_casa = [&] {
        unsetenv("LOCALAPPDATA");
        unsetenv("XDG_DATA_HOME");
        unsetenv("HOME");
        setenv("TMPDIR", temporal.ruta().c_str(), 1);
    };
    // The default folder must be created with permission bits of exactly 0700; the mask 07777
    // drops the file-type bits.
    EXPECT_EXIT(
        {
            sin_casa();
            struct stat datos {};
            const bool bien = impresora::carpeta_de_datos() == propia &&
                              ::stat(propia.c_str(), &datos) == 0 &&
                              (datos.st_mode & 07777) == 0700;
            std::exit(bien ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // A death test's child runs the test again in a folder of its own: make the foreign one
    // here, where both sides pass.
    std::filesystem::create_directory(propia);
    // Giving the folder to another user needs root, which the message states when the call fails.
    ASSERT_EQ(::chown(propia.c_str(), comun::pruebas::kOtroUsuario, comun::pruebas::kOtroUsuario),
              0)
        << "the tests run as root";
    // The child exits 3 only when ejecutar_protegido returns false. The matcher also requires the
    // refusal naming the folder on stderr.
    EXPECT_EXIT(
        {
            sin_casa();
            const bool se_uso =
                comun::ejecutar_protegido([] { (void)impresora::carpeta_de_datos(); });
            std::exit(se_uso ? 1 : 3);
        },
        ::testing::ExitedWithCode(3), "La carpeta .*VorbelImpresora es de otro usuario");
}

}  // namespace
