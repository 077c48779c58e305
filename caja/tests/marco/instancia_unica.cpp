#include "caja/src/marco/instancia_unica.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "comun/tests/carpeta_temporal.hpp"
#include "comun/tests/entorno_posix.hpp"

namespace caja::marco {

namespace {

using comun::pruebas::kOtroUsuario;
using comun::pruebas::modo_de;
using comun::pruebas::VariableDeEntorno;

TEST(InstanciaUnica, ElPaqueteVaYVuelveYElMalFormadoSeDescarta) {
    SegundoArranque arranque{.argumentos = {"/opt/caja", "--escondida", "", "ñandú"},
                             .carpeta = "/home/cajera"};
    EXPECT_EQ(desempaquetar(empaquetar(arranque)), arranque);
    std::string bytes = empaquetar(arranque);
    EXPECT_EQ(desempaquetar(bytes.substr(0, bytes.size() - 1)), std::nullopt);
    EXPECT_EQ(desempaquetar(bytes + "x"), std::nullopt);
    EXPECT_EQ(desempaquetar(""), std::nullopt);
    // A count of arguments that the bytes do not hold.
    EXPECT_EQ(desempaquetar(std::string("\xff\xff\xff\x7f\x00\x00\x00\x00", 8)), std::nullopt);
}

class Entregas {
  public:
    GuardiaDeInstancia::AlRecibir receptor() {
        return [this](SegundoArranque arranque) {
            std::lock_guard bloqueo(mutex_);
            recibidos_.push_back(std::move(arranque));
            aviso_.notify_all();
        };
    }
    std::optional<SegundoArranque> esperar() {
        std::unique_lock bloqueo(mutex_);
        if (!aviso_.wait_for(bloqueo, std::chrono::seconds(5),
                             [&] { return !recibidos_.empty(); })) {
            return std::nullopt;
        }
        SegundoArranque primero = recibidos_.front();
        recibidos_.erase(recibidos_.begin());
        return primero;
    }

  private:
    std::mutex mutex_;
    std::condition_variable aviso_;
    std::vector<SegundoArranque> recibidos_;
};

// Runs the work as another user in a child process; its exit code.
int como_otro_usuario(const std::function<int()>& trabajo) {
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        ::_exit(::setgid(kOtroUsuario) == 0 && ::setuid(kOtroUsuario) == 0 ? trabajo() : 99);
    }
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

std::pair<sockaddr_un, socklen_t> direccion_de(const std::filesystem::path& ruta) {
    sockaddr_un direccion{};
    direccion.sun_family = AF_UNIX;
    std::memcpy(direccion.sun_path, ruta.c_str(), ruta.native().size());
    return {direccion, static_cast<socklen_t>(sizeof(direccion))};
}

// A private runtime folder for one test, the way the session gives one.
class Ejecucion {
  public:
    Ejecucion() : variable_("XDG_RUNTIME_DIR", carpeta_.ruta().c_str()) {
        ::chmod(carpeta_.ruta().c_str(), 0700);
    }
    std::filesystem::path ruta(const std::string& identificador) const {
        auto ruta = ruta_de_la_guardia(identificador);
        return ruta ? *ruta : std::filesystem::path();
    }
    const std::filesystem::path& carpeta() const { return carpeta_.ruta(); }

  private:
    comun::pruebas::CarpetaTemporal carpeta_;
    VariableDeEntorno variable_;
};

TEST(InstanciaUnica, ElSegundoArranqueEntregaYElPrimeroRecibe) {
    Ejecucion ejecucion;
    Entregas entregas;
    const std::filesystem::path nombre = ejecucion.ruta("app.vorbel.caja.prueba");
    auto primero = GuardiaDeInstancia::tomar(nombre, {}, entregas.receptor());
    ASSERT_TRUE(primero);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<GuardiaDeInstancia>>(*primero));

    SegundoArranque segundo{.argumentos = {"caja", "--escondida"}, .carpeta = "/tmp"};
    auto otro = GuardiaDeInstancia::tomar(nombre, segundo, [](SegundoArranque) { FAIL(); });
    ASSERT_TRUE(otro);
    EXPECT_TRUE(std::holds_alternative<GuardiaDeInstancia::Entregado>(*otro));
    EXPECT_EQ(entregas.esperar(), segundo);

    // Garbage on the socket is dropped and the guard goes on serving.
    int cliente = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto [direccion, largo] = direccion_de(nombre);
    ASSERT_EQ(::connect(cliente, reinterpret_cast<sockaddr*>(&direccion), largo), 0);
    ASSERT_EQ(::send(cliente, "basura", 6, 0), 6);
    ::close(cliente);
    SegundoArranque tercero{.argumentos = {"caja"}, .carpeta = "/"};
    auto despues = GuardiaDeInstancia::tomar(nombre, tercero, [](SegundoArranque) {});
    ASSERT_TRUE(despues);
    EXPECT_EQ(entregas.esperar(), tercero);
}

TEST(InstanciaUnica, AlSoltarLaGuardiaElSiguienteArranqueEsElUnico) {
    Ejecucion ejecucion;
    Entregas entregas;
    const std::filesystem::path nombre = ejecucion.ruta("app.vorbel.caja.prueba");
    auto primero = GuardiaDeInstancia::tomar(nombre, {}, [](SegundoArranque) {});
    ASSERT_TRUE(primero);
    primero->emplace<GuardiaDeInstancia::Entregado>();  // lets go of the guard
    auto segundo = GuardiaDeInstancia::tomar(nombre, {}, entregas.receptor());
    ASSERT_TRUE(segundo);
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<GuardiaDeInstancia>>(*segundo));
}

// The guard's place is the session's private runtime folder; without one (or with one that is
// not private), a folder of our own in the temporary folder, refused when someone else has it.
TEST(InstanciaUnica, LaGuardiaVaDondeSoloEntraElUsuario) {
    Ejecucion ejecucion;
    EXPECT_EQ(ruta_de_la_guardia("app.vorbel.caja"),
              ejecucion.carpeta() / "app.vorbel.caja.instancia-unica");

    comun::pruebas::CarpetaTemporal temporal;
    VariableDeEntorno tmpdir("TMPDIR", temporal.ruta().c_str());
    const std::filesystem::path propia =
        temporal / ("app.vorbel.caja." + std::to_string(::geteuid()));
    ASSERT_EQ(::chmod(ejecucion.carpeta().c_str(), 0755), 0);
    EXPECT_EQ(ruta_de_la_guardia("app.vorbel.caja"), propia / "instancia-unica");
    EXPECT_EQ(modo_de(propia), 0700u);
    {
        VariableDeEntorno sin_sesion("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(ruta_de_la_guardia("app.vorbel.caja"), propia / "instancia-unica");
        ASSERT_EQ(::chown(propia.c_str(), kOtroUsuario, kOtroUsuario), 0);
        EXPECT_EQ(ruta_de_la_guardia("app.vorbel.caja"),
                  std::unexpected("La carpeta " + propia.string() + " es de otro usuario"));
    }
}

// Another local user could bind the old abstract name, computed from our user id, before us and
// keep the register from starting. Now that name means nothing, and the new place is closed to
// them: they can neither bind it nor reach the running copy.
TEST(InstanciaUnica, OtroUsuarioNoPuedeImpedirElArranque) {
    Ejecucion ejecucion;
    // Abstract names are one namespace for the whole machine: each test process has its own
    // identifier, so runs side by side do not take each other's name.
    const std::string identificador = "app.vorbel.caja.prueba-" + std::to_string(::getpid());
    const std::filesystem::path ruta = ejecucion.ruta(identificador);
    const std::string viejo = identificador + ".instancia-unica." + std::to_string(::getuid());
    int ocupante[2];
    ASSERT_EQ(::pipe(ocupante), 0);
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        // Holds the old abstract name as another user while the test starts.
        sockaddr_un direccion{};
        direccion.sun_family = AF_UNIX;
        std::memcpy(direccion.sun_path + 1, viejo.data(), viejo.size());
        const int servidor = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool tomado = ::setgid(kOtroUsuario) == 0 && ::setuid(kOtroUsuario) == 0 &&
                            ::bind(servidor, reinterpret_cast<sockaddr*>(&direccion),
                                   offsetof(sockaddr_un, sun_path) + 1 + viejo.size()) == 0 &&
                            ::listen(servidor, 1) == 0;
        const char aviso = tomado ? 's' : 'n';
        (void)!::write(ocupante[1], &aviso, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ocupante[1]);
    char aviso = 0;
    ASSERT_EQ(::read(ocupante[0], &aviso, 1), 1);
    ::close(ocupante[0]);
    EXPECT_EQ(aviso, 's');

    // Nor can they take the new place first.
    EXPECT_EQ(como_otro_usuario([&] {
                  const int servidor = ::socket(AF_UNIX, SOCK_STREAM, 0);
                  auto [direccion, largo] = direccion_de(ruta);
                  const bool atado =
                      ::bind(servidor, reinterpret_cast<sockaddr*>(&direccion), largo) == 0;
                  return atado ? 1 : (errno == EACCES ? 0 : 2);
              }),
              0);

    Entregas entregas;
    auto primero = GuardiaDeInstancia::tomar(ruta, {}, entregas.receptor());
    ::kill(hijo, SIGKILL);
    ::waitpid(hijo, nullptr, 0);
    ASSERT_TRUE(primero) << primero.error();
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<GuardiaDeInstancia>>(*primero));

    // ...and the running copy is out of their reach.
    EXPECT_EQ(como_otro_usuario([&] {
                  const int cliente = ::socket(AF_UNIX, SOCK_STREAM, 0);
                  auto [direccion, largo] = direccion_de(ruta);
                  const bool conectado =
                      ::connect(cliente, reinterpret_cast<sockaddr*>(&direccion), largo) == 0;
                  return conectado ? 1 : (errno == EACCES ? 0 : 2);
              }),
              0);
}

// A copy that ended without cleaning up leaves its socket file: the next start replaces it.
TEST(InstanciaUnica, UnSocketAbandonadoNoImpideElArranque) {
    Ejecucion ejecucion;
    const std::filesystem::path ruta = ejecucion.ruta("app.vorbel.caja.prueba");
    {
        const int abandonado = ::socket(AF_UNIX, SOCK_STREAM, 0);
        auto [direccion, largo] = direccion_de(ruta);
        ASSERT_EQ(::bind(abandonado, reinterpret_cast<sockaddr*>(&direccion), largo), 0);
        ::close(abandonado);
    }
    ASSERT_TRUE(std::filesystem::exists(ruta));
    Entregas entregas;
    auto primero = GuardiaDeInstancia::tomar(ruta, {}, entregas.receptor());
    ASSERT_TRUE(primero) << primero.error();
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<GuardiaDeInstancia>>(*primero));
    SegundoArranque segundo{.argumentos = {"caja"}, .carpeta = "/"};
    auto otro = GuardiaDeInstancia::tomar(ruta, segundo, [](SegundoArranque) {});
    ASSERT_TRUE(otro);
    EXPECT_TRUE(std::holds_alternative<GuardiaDeInstancia::Entregado>(*otro));
    EXPECT_EQ(entregas.esperar(), segundo);
}

}  // namespace

}  // namespace caja::marco
