#include "caja/src/marco/cerrojo.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "comun/tests/carpeta_temporal.hpp"

namespace caja::marco {

namespace {

// The profile's lock: the first taker holds it; a second one (another open of the file, as
// another process would do) learns it is held; the first letting go frees it.
TEST(Cerrojo, ElPrimeroLoTomaElSegundoSabeQueEstaTomado) {
    comun::pruebas::CarpetaTemporal carpeta;
    const std::filesystem::path ruta = carpeta / "lockfile";
    std::optional<std::expected<Cerrojo, std::string>> primero = tomar_cerrojo(ruta);
    ASSERT_TRUE(*primero) << primero->error();
    EXPECT_TRUE((*primero)->tomado());
    struct stat datos {};
    ASSERT_EQ(::stat(ruta.c_str(), &datos), 0);
    EXPECT_EQ(datos.st_mode & 07777, 0600u);

    auto segundo = tomar_cerrojo(ruta);
    ASSERT_TRUE(segundo) << segundo.error();
    EXPECT_FALSE(segundo->tomado());

    primero.reset();
    auto tercero = tomar_cerrojo(ruta);
    ASSERT_TRUE(tercero) << tercero.error();
    EXPECT_TRUE(tercero->tomado());
}

TEST(Cerrojo, UnArchivoQueNoSePuedeAbrirEsUnError) {
    comun::pruebas::CarpetaTemporal carpeta;
    EXPECT_EQ(tomar_cerrojo(carpeta / "no-existe" / "lockfile").error(),
              "No such file or directory (os error 2)");
}

// Processes started after the lock was shared hold it with their own descriptor, until they end:
// a copy that lets go of its lock while its children still run leaves the profile held.
TEST(Cerrojo, LosProcesosHijosLoSiguenTeniendoHastaTerminar) {
    comun::pruebas::CarpetaTemporal carpeta;
    const std::filesystem::path ruta = carpeta / "lockfile";
    std::optional<std::expected<Cerrojo, std::string>> propio = tomar_cerrojo(ruta);
    ASSERT_TRUE(*propio && (*propio)->tomado());
    ASSERT_TRUE((*propio)->compartir_con_los_procesos_hijos());
    char programa[] = "/bin/sleep";
    char segundos[] = "60";
    char* argumentos[] = {programa, segundos, nullptr};
    pid_t hijo = 0;
    ASSERT_EQ(::posix_spawn(&hijo, programa, nullptr, nullptr, argumentos, environ), 0);
    EXPECT_TRUE(cerrojo_ocupado(ruta));
    propio.reset();
    EXPECT_TRUE(cerrojo_ocupado(ruta));
    ::kill(hijo, SIGKILL);
    ASSERT_EQ(::waitpid(hijo, nullptr, 0), hijo);
    EXPECT_FALSE(cerrojo_ocupado(ruta));
}

// Something at the lock file's place that is no regular file is neither waited on nor locked;
// it makes way for a lock file.
TEST(Cerrojo, UnFifoOUnEnlaceNoSonUnCerrojo) {
    comun::pruebas::CarpetaTemporal carpeta;
    const std::filesystem::path fifo = carpeta / "fifo";
    const std::filesystem::path enlace = carpeta / "enlace";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", enlace);
    for (const auto& ruta : {fifo, enlace}) {
        SCOPED_TRACE(ruta.filename().string());
        EXPECT_FALSE(tomar_cerrojo(ruta).has_value());
        EXPECT_FALSE(cerrojo_ocupado(ruta));
        EXPECT_EQ(quitar_si_no_es_archivo(ruta), std::nullopt);
        auto cerrojo = tomar_cerrojo(ruta);
        ASSERT_TRUE(cerrojo) << cerrojo.error();
        EXPECT_TRUE(cerrojo->tomado());
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(ruta)));
    }
    EXPECT_EQ(quitar_si_no_es_archivo(fifo), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(fifo));
}

// A folder at the lock file's place makes way too: an empty one goes, one with contents is
// renamed to the first free name beside it, keeping what it holds.
TEST(Cerrojo, UnaCarpetaDejaSitioAlCerrojo) {
    struct Caso {
        const char* nombre;
        std::vector<std::string> ocupados;  // names beside the lock file already taken
        bool con_contenido;
        const char* apartada;  // where the folder goes; null when it is removed
    };
    const Caso casos[] = {
        {"vacia", {}, false, nullptr},
        {"con contenido", {}, true, "lockfile-apartado-1"},
        {"con el primer nombre ocupado", {"lockfile-apartado-1"}, true, "lockfile-apartado-2"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        comun::pruebas::CarpetaTemporal carpeta;
        const std::filesystem::path ruta = carpeta / "lockfile";
        std::filesystem::create_directory(ruta);
        if (caso.con_contenido) {
            std::ofstream(ruta / "dentro") << "guardado";
        }
        for (const std::string& ocupado : caso.ocupados) {
            std::ofstream(carpeta / ocupado) << "ocupado";
        }
        EXPECT_FALSE(tomar_cerrojo(ruta).has_value());

        auto quitada = quitar_si_no_es_archivo(ruta);
        ASSERT_TRUE(quitada) << quitada.error();
        if (caso.apartada == nullptr) {
            EXPECT_EQ(*quitada, std::nullopt);
        } else {
            EXPECT_EQ(*quitada, carpeta / caso.apartada);
            EXPECT_EQ(comun::pruebas::leer_todo(carpeta / caso.apartada / "dentro"), "guardado");
        }
        for (const std::string& ocupado : caso.ocupados) {
            EXPECT_EQ(comun::pruebas::leer_todo(carpeta / ocupado), "ocupado");
        }
        auto cerrojo = tomar_cerrojo(ruta);
        ASSERT_TRUE(cerrojo) << cerrojo.error();
        EXPECT_TRUE(cerrojo->tomado());
    }
}

// A folder that can be neither removed nor moved stays, and the move's failure is the answer.
TEST(Cerrojo, UnaCarpetaQueNoSePuedeMoverEsUnError) {
    comun::pruebas::CarpetaTemporal carpeta;
    const std::filesystem::path ruta = carpeta / "lockfile";
    std::filesystem::create_directories(ruta / "dentro");
    for (int numero = 1; numero <= 1000; ++numero) {
        std::ofstream(carpeta / ("lockfile-apartado-" + std::to_string(numero)));
    }
    auto quitada = quitar_si_no_es_archivo(ruta);
    ASSERT_FALSE(quitada);
    EXPECT_EQ(quitada.error(), "File exists (os error 17)");
    EXPECT_TRUE(std::filesystem::is_directory(ruta / "dentro"));
}

}  // namespace

}  // namespace caja::marco
