#include "caja/src/marco/instancia_unica.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace caja::marco {

namespace {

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

std::string nombre_de_prueba() {
    return nombre_de_la_guardia("app.vorbel.caja.prueba-unidad." + std::to_string(::getpid()),
                                ::getuid());
}

TEST(InstanciaUnica, ElSegundoArranqueEntregaYElPrimeroRecibe) {
    Entregas entregas;
    const std::string nombre = nombre_de_prueba();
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
    sockaddr_un direccion{};
    direccion.sun_family = AF_UNIX;
    std::memcpy(direccion.sun_path + 1, nombre.data(), nombre.size());
    ASSERT_EQ(::connect(cliente, reinterpret_cast<sockaddr*>(&direccion),
                        offsetof(sockaddr_un, sun_path) + 1 + nombre.size()),
              0);
    ASSERT_EQ(::send(cliente, "basura", 6, 0), 6);
    ::close(cliente);
    SegundoArranque tercero{.argumentos = {"caja"}, .carpeta = "/"};
    auto despues = GuardiaDeInstancia::tomar(nombre, tercero, [](SegundoArranque) {});
    ASSERT_TRUE(despues);
    EXPECT_EQ(entregas.esperar(), tercero);
}

TEST(InstanciaUnica, AlSoltarLaGuardiaElSiguienteArranqueEsElUnico) {
    Entregas entregas;
    const std::string nombre = nombre_de_prueba() + ".soltada";
    auto primero = GuardiaDeInstancia::tomar(nombre, {}, [](SegundoArranque) {});
    ASSERT_TRUE(primero);
    primero->emplace<GuardiaDeInstancia::Entregado>();  // lets go of the guard
    auto segundo = GuardiaDeInstancia::tomar(nombre, {}, entregas.receptor());
    ASSERT_TRUE(segundo);
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<GuardiaDeInstancia>>(*segundo));
}

}  // namespace

}  // namespace caja::marco
