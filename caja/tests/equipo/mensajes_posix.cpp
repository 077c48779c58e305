#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "caja/src/equipo/arranque.hpp"
#include "impresora/tests/registro_de_prueba.hpp"

#include "caja/tests/equipo/mensajes_de_prueba.hpp"

namespace caja::equipo {

namespace {

using comun::pruebas::escribir_todo;
using comun::pruebas::leer_todo;
using pruebas::ID;
using pruebas::MensajesDeEquipo;

// Files this process writes may not grow past one byte while it lives: a save then fails
// after the file it replaces was read, which no permission does for root.
class ArchivosDeUnByte {
  public:
    ArchivosDeUnByte() {
        ::getrlimit(RLIMIT_FSIZE, &antes_);
        senal_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limite = antes_;
        limite.rlim_cur = 1;
        ::setrlimit(RLIMIT_FSIZE, &limite);
    }
    ~ArchivosDeUnByte() {
        ::setrlimit(RLIMIT_FSIZE, &antes_);
        ::signal(SIGXFSZ, senal_);
    }

  private:
    rlimit antes_{};
    sighandler_t senal_;
};

// Runs hacer, failing when it does not end within ten seconds; a FIFO at fifo is opened for
// writing then, so a reader stuck on it lets go before the test goes on.
template <class Funcion>
auto sin_colgarse(const std::filesystem::path& fifo, Funcion hacer) {
    auto hecho = std::async(std::launch::async, hacer);
    if (hecho.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "se quedó esperando";
        ::close(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
    }
    return hecho.get();
}

// equipo.json and the profile's lock file can be anything someone put there: a FIFO nobody
// writes to, a link to an endless device, a file far too large. Nothing waits on them nor reads
// them to the end: the lock counts as free, the records as none, and "leer" answers.
TEST_F(MensajesDeEquipo, ArchivosEspecialesNoCuelganNiElArranqueNiLeer) {
    const auto lockfile = carpeta_ / "EBWebView" / "lockfile";
    std::filesystem::create_directories(lockfile.parent_path());
    const std::string registro_vacio =
        R"({"https://pos.example.com": {"id": "a", "recordadoEn": "b"}})";
    const std::string sin_nada =
        R"({"carpeta":{"archivos":0,"bytes":0,"existe":false,"modificadaEn":null},"equipo":null,"id":null,"noSePudoApartar":false,"ok":true})";
    const std::vector<std::pair<std::string, std::function<void(const std::filesystem::path&)>>>
        casos = {
            {"fifo", [](const auto& ruta) { ASSERT_EQ(::mkfifo(ruta.c_str(), 0600), 0); }},
            {"cero", [](const auto& ruta) { std::filesystem::create_symlink("/dev/zero", ruta); }},
            {"grande",
             [&](const auto& ruta) {
                 escribir_todo(ruta, registro_vacio + std::string(LIMITE_DE_EQUIPOS, ' '));
             }},
        };
    for (const auto& [nombre, crear] : casos) {
        SCOPED_TRACE(nombre);
        std::filesystem::remove(archivo());
        std::filesystem::remove(lockfile);
        crear(archivo());
        if (nombre != "grande") {
            crear(lockfile);
        }
        impresora::pruebas::RegistroDePrueba registro;
        sin_colgarse(lockfile, [&] {
            esperar_lockfile(lockfile);
            return 0;
        });
        EXPECT_EQ(registro.contenido(), "");
        EXPECT_EQ(sin_colgarse(archivo(), [&] { return leer_equipos(carpeta_.ruta()); }),
                  Equipos{});
        EXPECT_EQ(sin_colgarse(archivo(),
                               [&] { return atender(R"({"tipo":"equipo","accion":"leer"})"); }),
                  sin_nada);
    }
}

TEST_F(MensajesDeEquipo, UnArchivoQueNoSePuedeReescribirQuedaComoEstaba) {
    const std::string antes = R"({"https://pos.example.com": {"id": "a", "recordadoEn": "b"}})";
    escribir_todo(archivo(), antes);
    const std::string error = "File too large (os error 27)";
    {
        ArchivosDeUnByte limite;
        EXPECT_EQ(
            atender(R"({"tipo":"equipo","accion":"recordar","equipoId":")" + std::string(ID) +
                    "\"}"),
            R"({"error":"FALLO_ARCHIVO","id":null,"mensaje":"No se pudo guardar el equipo: )" +
                error + R"(","ok":false})");
        EXPECT_EQ(
            atender(R"({"tipo":"equipo","accion":"estrenar_de_nuevo"})"),
            R"({"error":"FALLO_ARCHIVO","id":null,"mensaje":"No se pudo apartar el equipo: )" +
                error + R"(","ok":false})");
        EXPECT_EQ(
            atender(R"({"tipo":"equipo","accion":"olvidar"})"),
            R"({"error":"FALLO_ARCHIVO","id":null,"mensaje":"No se pudo olvidar el equipo: )" +
                error + R"(","ok":false})");
    }
    EXPECT_EQ(leer_todo(archivo()), antes);
    EXPECT_EQ(reinicios(), 0);
}

}  // namespace

}  // namespace caja::equipo
