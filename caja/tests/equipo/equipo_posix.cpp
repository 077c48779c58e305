/*
 * Checks the store's POSIX-specific behaviour: archivo_en_uso reports a flock held by another open
 * of the file, and quitar_temporales_abandonados deletes a temporary by whether the process named
 * in it still runs. guardar_equipos is also run under SIGKILL at random moments, and the record
 * functions under eight threads at once. Forked children signal through a pipe or are killed at
 * random moments, and the parent then checks the files they leave.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "caja/src/equipo/equipo.hpp"
#include "comun/tests/carpeta_temporal.hpp"

namespace caja::equipo {

namespace {

using comun::pruebas::CarpetaTemporal;
using comun::pruebas::escribir_todo;
using comun::pruebas::leer_todo;

// A missing path, a folder, an unlocked file and a file that is merely open all give false.
TEST(ArchivoEnUso, SoloCuandoOtroTieneElCerrojo) {
    CarpetaTemporal carpeta;
    const auto ruta = carpeta / "lockfile";
    EXPECT_FALSE(archivo_en_uso(ruta));
    EXPECT_FALSE(archivo_en_uso(carpeta.ruta()));
    escribir_todo(ruta, "");
    EXPECT_FALSE(archivo_en_uso(ruta));

    // Another descriptor of this process, as the profile's owner takes it.
    int propio = ::open(ruta.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(propio, 0);
    EXPECT_FALSE(archivo_en_uso(ruta));  // open, but nobody locked it
    // flock locks belong to the open file description, so this lock conflicts even with a fresh
    // open in the same process.
    ASSERT_EQ(::flock(propio, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(archivo_en_uso(ruta));
    ::close(propio);
    EXPECT_FALSE(archivo_en_uso(ruta));

    // Another process, through a link to the file.
    std::filesystem::create_symlink(ruta, carpeta / "enlace");
    // The pipe makes the parent wait until the child holds the lock, so the checks do not race the
    // child's flock.
    int aviso[2];
    ASSERT_EQ(::pipe(aviso), 0);
    pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        // The child keeps the lock by pausing until it is killed.
        int descriptor = ::open(ruta.c_str(), O_RDONLY);
        ::flock(descriptor, LOCK_EX);
        (void)!::write(aviso[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char leido;
    ASSERT_EQ(::read(aviso[0], &leido, 1), 1);
    EXPECT_TRUE(archivo_en_uso(ruta));
    // The link leads to the same file, so its lock is seen through either path.
    EXPECT_TRUE(archivo_en_uso(carpeta / "enlace"));
    ::kill(hijo, SIGKILL);
    ::waitpid(hijo, nullptr, 0);
    // Once the child is reaped its descriptors are closed and the lock is gone.
    EXPECT_FALSE(archivo_en_uso(ruta));
    ::close(aviso[0]);
    ::close(aviso[1]);
}

// Temporary files of saves that a killed process left go at start; those of a process still
// running, and every other name, stay.
TEST(TemporalesAbandonados, SeQuitanSoloLosDeProcesosQueYaNoEstan) {
    CarpetaTemporal carpeta;
    // A child that exits at once and is reaped leaves a process id that no longer runs.
    pid_t muerto = ::fork();
    ASSERT_GE(muerto, 0);
    if (muerto == 0) {
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(muerto, nullptr, 0), muerto);
    // A file named with this test's own process id goes as well.
    const std::vector<std::string> se_van = {
        fmt::format("equipo-{}-1765000000000000000.tmp", muerto),
        fmt::format("equipo-{}-1.tmp", ::getpid()),
    };
    // These stay: the running parent's file, an id too long to be a process id, a non-numeric
    // suffix, an empty id, another prefix and the store file itself.
    const std::vector<std::string> se_quedan = {
        fmt::format("equipo-{}-1765000000000000000.tmp", ::getppid()),
        "equipo-99999999999999999999-1.tmp",
        "equipo-12-x.tmp",
        "equipo--1.tmp",
        "otro-12-1.tmp",
        "equipo.json",
    };
    for (const auto& nombre : se_van) {
        escribir_todo(carpeta / nombre, "{}");
    }
    for (const auto& nombre : se_quedan) {
        escribir_todo(carpeta / nombre, "{}");
    }
    quitar_temporales_abandonados(carpeta.ruta());
    for (const auto& nombre : se_van) {
        EXPECT_FALSE(std::filesystem::exists(carpeta / nombre)) << nombre;
    }
    for (const auto& nombre : se_quedan) {
        EXPECT_TRUE(std::filesystem::exists(carpeta / nombre)) << nombre;
    }
    // A missing folder is passed too, and the call must return normally.
    quitar_temporales_abandonados(carpeta / "no-esta");
}

// Builds cuantos records with distinct origins, each id 36 copies of marca; 40 and 60 records give
// texts of different lengths, so a torn write matches neither.
Equipos equipos_de_prueba(char marca, int cuantos) {
    Equipos equipos;
    for (int i = 0; i < cuantos; ++i) {
        equipos.emplace(
            std::string("https://") + marca + std::to_string(i) + ".example",
            Equipo{.id = std::string(36, marca), .recordado_en = "2026-01-01T00:00:00Z"});
    }
    return equipos;
}

// A process killed at any moment of a save leaves the old file or the new one, never a part;
// only its temporary files may stay behind.
TEST(GuardarEquipos, UnProcesoMatadoEnCualquierMomentoNoDejaUnArchivoAMedias) {
    CarpetaTemporal carpeta;
    const Equipos a = equipos_de_prueba('a', 40);
    const Equipos b = equipos_de_prueba('b', 60);
    // validos holds the exact text of both complete files; anything else read later is a partial
    // or mixed write.
    const std::set<std::string> validos{texto_de_equipos(a), texto_de_equipos(b)};
    ASSERT_TRUE(guardar_equipos(carpeta.ruta(), a));

    std::mt19937 azar(std::random_device{}());
    std::uniform_int_distribution<int> microsegundos(0, 3000);
    // In each of 300 rounds a child saves a and b in turn without end and is killed after a random
    // 0 to 3000 microseconds.
    for (int vez = 0; vez < 300; ++vez) {
        pid_t hijo = ::fork();
        ASSERT_GE(hijo, 0);
        if (hijo == 0) {
            for (bool cual = vez % 2 == 0;; cual = !cual) {
                (void)guardar_equipos(carpeta.ruta(), cual ? b : a);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(microsegundos(azar)));
        ::kill(hijo, SIGKILL);
        int estado = 0;
        ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
        // Confirms the child died from the signal and did not exit on its own.
        ASSERT_TRUE(WIFSIGNALED(estado));
        const std::string texto = leer_todo(carpeta / "equipo.json");
        ASSERT_TRUE(validos.contains(texto)) << "vez " << vez << ": " << texto;
    }
    // Besides the store file only names of the temporary pattern may be left.
    for (const auto& entrada : std::filesystem::directory_iterator(carpeta.ruta())) {
        const std::string nombre = entrada.path().filename().string();
        if (nombre != "equipo.json") {
            EXPECT_TRUE(nombre.starts_with("equipo-") && nombre.ends_with(".tmp")) << nombre;
        }
    }
}

// Page messages change the file from several threads at once; none may lose another's change.
TEST(RegistrosConcurrentes, OchoHilosNoPierdenNingunRegistro) {
    // Each thread records two origins, marks one and forgets the other; a change lost between
    // threads would show as a missing or unmarked "h" record or a surviving "e" one.
    CarpetaTemporal carpeta;
    constexpr int HILOS = 8;
    constexpr int VUELTAS = 6;
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    std::vector<std::thread> hilos;
    std::atomic<int> fallos{0};
    for (int hilo = 0; hilo < HILOS; ++hilo) {
        hilos.emplace_back([&, hilo] {
            for (int vuelta = 0; vuelta < VUELTAS; ++vuelta) {
                const std::string origen = fmt::format("https://h{}-{}.example", hilo, vuelta);
                const std::string efimero = fmt::format("https://e{}-{}.example", hilo, vuelta);
                bool bien = recordar_equipo(carpeta.ruta(), origen, id).has_value() &&
                            recordar_equipo(carpeta.ruta(), efimero, id).has_value() &&
                            marcar_para_apartar(carpeta.ruta(), origen).has_value() &&
                            olvidar_equipo(carpeta.ruta(), efimero).has_value();
                fallos += bien ? 0 : 1;
            }
        });
    }
    for (auto& hilo : hilos) {
        hilo.join();
    }
    EXPECT_EQ(fallos.load(), 0);
    const Equipos equipos = leer_equipos(carpeta.ruta());
    // 8 threads times 6 rounds give 48 records.
    EXPECT_EQ(equipos.size(), static_cast<std::size_t>(HILOS * VUELTAS));
    for (const auto& [origen, equipo] : equipos) {
        EXPECT_TRUE(origen.starts_with("https://h")) << origen;
        EXPECT_TRUE(equipo.apartar) << origen;
    }
}

}  // namespace

}  // namespace caja::equipo
