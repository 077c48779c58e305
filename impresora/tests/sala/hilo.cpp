/*
 * Tests single passes of HiloSala against a scripted network and a virtual clock that moves only
 * when something sleeps. The fixture builds a Sala on sala.json and a HiloSala sharing the printer
 * port, changes, network and clock. Each test queues ticket answers and connection scripts, calls
 * pasada a set number of times, and then checks the request times, sala.json, the connected flag
 * and the log file. The tests cover backoff, revocation, the host allow-list, the forbidden pause,
 * removal during a wait, and masking of secrets in the log.
 */
#include "impresora/src/sala/hilo.hpp"

#include <gtest/gtest.h>

#include "comun/hosts.hpp"
#include "impresora/tests/registro_de_prueba.hpp"
#include "impresora/tests/sala/comun_de_sala.hpp"
#include "impresora/tests/sala/dobles_de_sala.hpp"

namespace impresora {
namespace {

using namespace std::chrono_literals;
using Duracion = std::chrono::steady_clock::duration;

// The tests check that this value never reaches the log.
constexpr std::string_view TOKEN = "TOKEN-SECRETO-43";

class HiloDeSala : public testing::Test {
  protected:
    // tiempo_ is built before red_, so the network stamps each ticket request on the test's clock.
    HiloDeSala() {
        // The test's clock: sleeping moves it, and an action may be due at some moment.
        tiempo_ = Tiempo{.ahora = reloj_.tiempo().ahora, .dormir = [this](Duracion pausa) {
                             // The clock moves first, then a pending action runs once its moment
                             // has passed. It is moved out and cleared before it runs, so it fires
                             // only once, even if it sleeps itself.
                             reloj_.tiempo().dormir(pausa);
                             if (accion_ && reloj_.transcurrido() >= accion_en_) {
                                 auto accion = std::move(accion_);
                                 accion_ = nullptr;
                                 accion();
                             }
                         }};
        red_ = std::make_shared<pruebas::RedGuionada>(tiempo_);
        emparejar(destino_);
    }

    // Replaces both the Sala and the thread. sala.json keeps the same path, and no extra hosts are
    // allowed.
    void emparejar(const Destino& destino, std::string token = std::string(TOKEN)) {
        sala_ = std::make_shared<Sala>(carpeta_ / "sala.json", std::vector<std::string>{},
                                       Guardado{.token = std::move(token), .destino = destino});
        hilo_ =
            std::make_unique<HiloSala>(sala_, puerto_, cambios_, red_, TiemposDeSala{}, tiempo_);
    }
    // Only one action can be pending; a second call replaces the first.
    void al_llegar_a(Duracion cuando, std::function<void()> accion) {
        accion_en_ = cuando;
        accion_ = std::move(accion);
    }
    // A connection the relay closes after `dura` without sending anything.
    void conexion_de(std::chrono::milliseconds dura) {
        // The script is one silent wait per 1000 ms tick, so 31 s queues 31 of them. A ticket is
        // queued too, so the pass reaches this connection.
        auto guion = std::make_shared<pruebas::GuionDeConexion>();
        pruebas::esperar_en_guion(*guion, tiempo_, dura, 1000ms);
        red_->conexiones.push_back(guion);
        red_->boletos.push_back(Boleto{"boleto/1"});
    }
    // Gaps between consecutive ticket requests, so n requests give n-1 gaps.
    std::vector<Duracion> entre_pedidos() const {
        std::vector<Duracion> esperas;
        for (std::size_t i = 1; i < red_->pedidos.size(); ++i) {
            esperas.push_back(red_->pedidos[i].cuando - red_->pedidos[i - 1].cuando);
        }
        return esperas;
    }
    std::string linea(std::string_view nivel, std::string_view texto) const {
        return std::string(registro_.PREFIJO) + std::string(nivel) + " " + std::string(texto) +
               "\n";
    }
    std::string archivo() const { return comun::pruebas::leer_todo(carpeta_ / "sala.json"); }

    // Declared first, so the log is installed before the thread exists and uninstalled only after
    // it has been destroyed.
    pruebas::RegistroDePrueba registro_;
    comun::pruebas::CarpetaTemporal carpeta_;
    pruebas::TiempoDePrueba reloj_;
    Duracion accion_en_{};
    std::function<void()> accion_;
    Tiempo tiempo_;
    Destino destino_ = pruebas::destino_de_prueba();
    std::shared_ptr<pruebas::PuertoDeSala> puerto_ = std::make_shared<pruebas::PuertoDeSala>();
    std::shared_ptr<Cambios> cambios_ = std::make_shared<Cambios>();
    std::shared_ptr<pruebas::RedGuionada> red_;
    std::shared_ptr<Sala> sala_;
    std::unique_ptr<HiloSala> hilo_;
};

// Six refusals give gaps of 1, 2, 5, 10, 30 and 30 s. The 31 s connection counts as long, so the
// wait after it starts again at 1 s (31+1). A refusal then waits 2 s. The 30 s connection is not
// long, so the next wait is 5 s (30+5). The tenth request finds no ticket queued.
TEST_F(HiloDeSala, LasEsperasCrecenYVuelvenAEmpezarTrasUnaConexionLarga) {
    for (int i = 0; i < 6; ++i) {
        red_->boletos.push_back(SinBoleto{"Connection refused"});
    }
    conexion_de(31s);
    red_->boletos.push_back(SinBoleto{"Connection refused"});
    conexion_de(30s);  // exactly 30 s is not long
    for (int i = 0; i < 10; ++i) {
        hilo_->pasada();
    }
    EXPECT_EQ(entre_pedidos(),
              (std::vector<Duracion>{1s, 2s, 5s, 10s, 30s, 30s, 31s + 1s, 2s, 30s + 5s}));
    EXPECT_EQ(red_->pedidos.at(0).token, TOKEN);
    EXPECT_EQ(red_->pedidos.at(0).api, destino_.api);
    EXPECT_FALSE(sala_->emparejamiento.bloquear()->conectado);
    const std::string registro = registro_.contenido();
    EXPECT_EQ(registro.find("Se corto"), std::string::npos) << registro;
    EXPECT_NE(registro.find(linea("INFO", "Sin boleto de la sala: Connection refused")),
              std::string::npos);
}

// The first ticket's connection is refused. The second connects, and conectado is already true
// when it first receives. The reset then logs and clears the flag, and both failures count as
// consecutive attempts.
TEST_F(HiloDeSala, UnaConexionQueFallaSeRegistraYApagaConectado) {
    red_->boletos.push_back(Boleto{"b"});
    red_->conexiones.push_back(nullptr);
    auto guion = std::make_shared<pruebas::GuionDeConexion>();
    guion->sucesos.push_back([&](std::chrono::milliseconds) -> Recibido {
        EXPECT_TRUE(sala_->emparejamiento.bloquear()->conectado);
        return FalloDeRed{"reset"};
    });
    red_->conexiones.push_back(guion);
    red_->boletos.push_back(Boleto{"b"});
    hilo_->pasada();
    hilo_->pasada();
    EXPECT_FALSE(sala_->emparejamiento.bloquear()->conectado);
    EXPECT_EQ(registro_.contenido(), linea("INFO", "Se corto la sala: Connection refused") +
                                         linea("INFO", "Conectado a la sala de la tienda") +
                                         linea("INFO", "Se corto la sala: reset"));
    EXPECT_EQ(hilo_->intentos_seguidos(), 2u);
}

// A missing token, a missing destination, or both: each pass just sleeps 2 s, with no request and
// no log line.
TEST_F(HiloDeSala, SinEmparejamientoCompletoEsperaDosSegundosSinRegistrarNada) {
    for (auto guardado : {Guardado{}, Guardado{.token = "t"}, Guardado{.destino = destino_}}) {
        sala_ =
            std::make_shared<Sala>(carpeta_ / "sala.json", std::vector<std::string>{}, guardado);
        HiloSala hilo(sala_, puerto_, cambios_, red_, TiemposDeSala{}, tiempo_);
        const auto antes = reloj_.transcurrido();
        hilo.pasada();
        EXPECT_EQ(reloj_.transcurrido() - antes, 2s);
    }
    EXPECT_TRUE(red_->pedidos.empty());
    EXPECT_EQ(registro_.contenido(), "");
}

// The revocation clears sala.json at once, without any sleep. The next pass has no credential, so
// there is no second request, and the attempt count is zero.
TEST_F(HiloDeSala, LaCredencialRevocadaSeOlvida) {
    red_->boletos.push_back(CredencialRevocada{});
    hilo_->pasada();
    EXPECT_EQ(archivo(), R"({"token":null,"destino":null})");
    EXPECT_EQ(reloj_.transcurrido(), 0s);
    hilo_->pasada();
    EXPECT_EQ(red_->pedidos.size(), 1u);
    EXPECT_EQ(registro_.contenido(), linea("INFO", "La credencial de la sala ya no sirve"));
    EXPECT_EQ(hilo_->intentos_seguidos(), 0u);
}

// al_pedir pairs again while the first request is running. The revocation answer must not erase
// the new pairing. The second request uses the new API with the same token, at the same virtual
// moment.
TEST_F(HiloDeSala, UnEmparejamientoNuevoDuranteElPedidoNoSeOlvida) {
    red_->boletos.push_back(CredencialRevocada{});
    Destino nuevo = destino_;
    nuevo.api = destino_.api + "/otra";
    red_->al_pedir = [&] {
        red_->al_pedir = nullptr;
        ASSERT_TRUE(conectar_sala(*sala_, nuevo));
    };
    hilo_->pasada();
    hilo_->pasada();
    ASSERT_EQ(red_->pedidos.size(), 2u);
    EXPECT_EQ(red_->pedidos[1].api, nuevo.api);
    EXPECT_EQ(red_->pedidos[1].token, TOKEN);
    EXPECT_EQ(red_->pedidos[1].cuando, red_->pedidos[0].cuando);
}

// The cases are an upper-case scheme, ws instead of wss, a foreign host, and a host with a suffix
// added. The log names the API when it is the bad one, and otherwise the relay URL. Each case
// installs its own log so the check sees only that case's line.
TEST_F(HiloDeSala, UnHostNoPermitidoOlvidaElEmparejamientoYLoNombra) {
    struct Caso {
        std::string api;
        std::string sala;
        std::string nombrada;
    };
    // The built-in hosts, whatever point of sale the build is for.
    const std::string api(comun::hosts::HOST_API);
    const std::string sala = "wss://" + std::string(comun::hosts::HOST_SALA);
    const std::vector<Caso> casos = {
        {"HTTPS://" + api, sala, "HTTPS://" + api},
        {"https://" + api, "ws://" + std::string(comun::hosts::HOST_SALA),
         "ws://" + std::string(comun::hosts::HOST_SALA)},
        {"https://evil.example", "wss://evil.example", "https://evil.example"},
        {"https://" + api + ".evil.example", sala, "https://" + api + ".evil.example"},
    };
    for (const auto& caso : casos) {
        Destino destino = destino_;
        destino.api = caso.api;
        destino.sala = caso.sala;
        emparejar(destino);
        pruebas::RegistroDePrueba registro;
        hilo_->pasada();
        EXPECT_EQ(registro.contenido(), std::string(registro.PREFIJO) +
                                            "ERROR Destino no permitido: " + caso.nombrada +
                                            ". Hay que emparejar otra vez desde la caja\n");
        EXPECT_EQ(archivo(), R"({"token":null,"destino":null})");
    }
    EXPECT_TRUE(red_->pedidos.empty());
}

// Localhost over http passes the check, and the API goes out exactly as stored, double slash
// included.
TEST_F(HiloDeSala, LocalhostPorHttpPasaElControl) {
    Destino destino = destino_;
    destino.api = "http://127.0.0.1:8080//";
    destino.sala = "ws://localhost:9";
    emparejar(destino);
    hilo_->pasada();
    ASSERT_EQ(red_->pedidos.size(), 1u);
    EXPECT_EQ(red_->pedidos[0].api, "http://127.0.0.1:8080//");
}

// Prohibido sleeps 600 s without counting an attempt or logging. In the second pass the pairing is
// removed at +42.2 s, and the pause ends at +42.5 s.
TEST_F(HiloDeSala, ProhibidoPausaDiezMinutosSinContarNiRegistrar) {
    red_->boletos.push_back(Prohibido{});
    hilo_->pasada();
    EXPECT_EQ(reloj_.transcurrido(), 600s);
    EXPECT_EQ(hilo_->intentos_seguidos(), 0u);
    EXPECT_EQ(registro_.contenido(), "");

    red_->boletos.push_back(Prohibido{});
    al_llegar_a(reloj_.transcurrido() + 42s + 200ms, [&] { ASSERT_TRUE(quitar_sala(*sala_)); });
    hilo_->pasada();
    EXPECT_EQ(reloj_.transcurrido(), 600s + 42s + 500ms);
}

// Five failures bring the backoff up to 30 s. Removing the pairing cuts the sixth wait short,
// within 500 ms of the removal, and the pass after it makes no request.
TEST_F(HiloDeSala, QuitarDuranteUnaEsperaLaTerminaYLaSiguientePasadaNoTieneCredencial) {
    for (int i = 0; i < 5; ++i) {
        red_->boletos.push_back(SinBoleto{"x"});
        hilo_->pasada();
    }
    red_->boletos.push_back(SinBoleto{"x"});
    const auto inicio = reloj_.transcurrido();
    al_llegar_a(inicio + 5s + 200ms, [&] { ASSERT_TRUE(quitar_sala(*sala_)); });
    hilo_->pasada();  // a 30 s wait
    EXPECT_GE(reloj_.transcurrido() - inicio, 5s + 200ms);
    EXPECT_LE(reloj_.transcurrido() - inicio, 5s + 200ms + 500ms);
    hilo_->pasada();
    EXPECT_EQ(red_->pedidos.size(), 6u);
}

// The token in the refusal text and the ticket in the network error both show as ***.
TEST_F(HiloDeSala, NiElTokenNiElBoletoLleganAlRegistro) {
    red_->boletos.push_back(SinBoleto{"rechazado: Bearer " + std::string(TOKEN)});
    red_->boletos.push_back(Boleto{"BOLETO-SECRETO"});
    auto guion = std::make_shared<pruebas::GuionDeConexion>();
    guion->sucesos.push_back(pruebas::recibido(FalloDeRed{"GET ?boleto=BOLETO-SECRETO fallo"}));
    red_->conexiones.push_back(guion);
    hilo_->pasada();
    hilo_->pasada();
    const std::string registro = registro_.contenido();
    EXPECT_EQ(registro.find(TOKEN), std::string::npos) << registro;
    EXPECT_EQ(registro.find("BOLETO-SECRETO"), std::string::npos) << registro;
    EXPECT_NE(registro.find("Se corto la sala: GET ?boleto=*** fallo"), std::string::npos)
        << registro;
}

// With the one-letter token "t" and ticket "e", only "Bearer t" and "boleto=e" are masked. The
// same letters inside words such as "The", "WebSocket" and "peer" stay as they are.
TEST_F(HiloDeSala, UnSecretoDeUnaLetraSoloSeTapaSueltoYElRestoQuedaEntero) {
    emparejar(destino_, "t");
    red_->boletos.push_back(
        SinBoleto{"The WebSocket handshake Sec-WebSocket-Accept field is invalid (Bearer t)"});
    red_->boletos.push_back(Boleto{"e"});
    auto guion = std::make_shared<pruebas::GuionDeConexion>();
    guion->sucesos.push_back(
        pruebas::recibido(FalloDeRed{"GET /v1/conectar?boleto=e: the peer sent the wrong reply"}));
    red_->conexiones.push_back(guion);
    hilo_->pasada();
    hilo_->pasada();
    EXPECT_EQ(registro_.contenido(),
              linea("INFO",
                    "Sin boleto de la sala: The WebSocket handshake Sec-WebSocket-Accept "
                    "field is invalid (Bearer ***)") +
                  linea("INFO", "Conectado a la sala de la tienda") +
                  linea("INFO",
                        "Se corto la sala: GET /v1/conectar?boleto=***: the peer sent the "
                        "wrong reply"));
}

}  // namespace
}  // namespace impresora
