/*
 * POSIX-only checks of file reading: errors read as the system's text with its error number, and
 * leer_archivo_regular refuses anything that is not a regular file without blocking on it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "comun/archivo.hpp"
#include "comun/tests/carpeta_temporal.hpp"

namespace {

TEST(LeerArchivoPosix, ElErrorEsElTextoDelSistema) {
    comun::pruebas::CarpetaTemporal carpeta;
    EXPECT_EQ(comun::leer_archivo(carpeta / "no-esta").error(),
              "No such file or directory (os error 2)");
    EXPECT_EQ(comun::leer_archivo(carpeta.ruta()).error(), "Is a directory (os error 21)");
}

// A FIFO nobody writes to and a link to an endless device: refused at once, neither waited on
// nor read until memory runs out.
TEST(LeerArchivoRegularPosix, UnFifoOUnDispositivoSeRechazanSinEsperar) {
    comun::pruebas::CarpetaTemporal carpeta;
    const auto fifo = carpeta / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/zero never ends, so reading through this link would stop only when memory ran out.
    std::filesystem::create_symlink("/dev/zero", carpeta / "cero");
    std::filesystem::create_symlink(fifo, carpeta / "al-fifo");
    for (const char* nombre : {"fifo", "cero", "al-fifo"}) {
        // The read runs on its own thread, so a reader stuck on the FIFO shows as a timeout
        // instead of hanging the whole test.
        auto leido = std::async(std::launch::async, [&] {
            return comun::leer_archivo_regular(carpeta / nombre, 1 << 20);
        });
        if (leido.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Lets the blocked reader go before failing.
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            FAIL() << nombre << " held the reader";
        }
        auto resultado = leido.get();
        ASSERT_FALSE(resultado.has_value()) << nombre;
        EXPECT_EQ(resultado.error(), "Invalid argument (os error 22)") << nombre;
    }
    // A regular file that is too long fails with a different text from the one given to files that
    // are not regular.
    comun::pruebas::escribir_todo(carpeta / "largo", std::string(101, 'a'));
    EXPECT_EQ(comun::leer_archivo_regular(carpeta / "largo", 100).error(),
              "File too large (os error 27)");
}

}  // namespace
