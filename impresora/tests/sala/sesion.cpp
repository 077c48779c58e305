/*
 * Runs sesion_sala against a scripted connection and a test clock. It announces the printer's
 * readiness on connecting and answers each well-formed trabajo_listo with a resultado to its
 * sender. It pings the sala and fails if no exact "pong" comes before the next ping is due. It
 * announces a new readiness when the printer changes, and closes when the pairing changes. The
 * fixture builds the collaborators, each test queues events on guion_ before calling sesion(), and
 * a network error ends the session with that error's text.
 */
#include "impresora/src/sala/sesion.hpp"

#include <gtest/gtest.h>

#include "impresora/tests/registro_de_prueba.hpp"
#include "impresora/tests/sala/comun_de_sala.hpp"
#include "impresora/tests/sala/dobles_de_sala.hpp"

namespace impresora {
namespace {

using namespace std::chrono_literals;
using pruebas::PuertoDeSala;

// The readiness messages carry the destination's width of 80.
constexpr std::string_view LISTA = R"({"ancho":80,"lista":true,"tipo":"lista","version":"0.5.0"})";
constexpr std::string_view NO_LISTA =
    R"({"ancho":80,"lista":false,"tipo":"lista","version":"0.5.0"})";
// Its datos decode to the three bytes "ABC" that the printer receives.
constexpr std::string_view TRABAJO =
    R"({"datos":"QUJD","de":"caja-7","id":"t1","tipo":"trabajo_listo","titulo":"Mesa 3"})";

class SesionSala : public testing::Test {
  protected:
    // The fixture's script is the first connection the scripted network hands out.
    SesionSala() { red_.conexiones.push_back(guion_); }

    std::expected<void, std::string> sesion() {
        // The ticket "b+1" reaches the connect path percent-encoded, as b%2B1.
        return sesion_sala({*sala_.sala, puerto_, cambios_, red_, tiempos_, tiempo_}, destino_,
                           "b+1", 0);
    }
    void nada_durante(std::chrono::milliseconds cuanto) {
        // Queues a stretch of silence of the given length on the script.
        pruebas::esperar_en_guion(*guion_, tiempo_, cuanto, tiempos_.tic);
    }
    void suceso(std::function<void()> accion) {
        // The action runs when the script reaches this point, and no message is delivered.
        guion_->sucesos.push_back([accion](std::chrono::milliseconds) -> Recibido {
            accion();
            return SinMensaje{};
        });
    }
    std::string linea(std::string_view nivel, std::string_view texto) const {
        return std::string(registro_.PREFIJO) + std::string(nivel) + " " + std::string(texto) +
               "\n";
    }

    // Members initialize in this order, so tiempo_ comes from reloj_ and red_ can use tiempo_.
    pruebas::RegistroDePrueba registro_;
    pruebas::TiempoDePrueba reloj_;
    Tiempo tiempo_ = reloj_.tiempo();
    TiemposDeSala tiempos_;
    pruebas::SalaDePrueba sala_;
    PuertoDeSala puerto_;
    Cambios cambios_;
    pruebas::RedGuionada red_{tiempo_};
    std::shared_ptr<pruebas::GuionDeConexion> guion_ = std::make_shared<pruebas::GuionDeConexion>();
    // The trailing slashes on the sala URL do not carry into the connect path.
    Destino destino_{.api = "https://api.pos.example.com",
                     .sala = "wss://salas.relevo.example.com//",
                     .impresora = "Caja 1",
                     .ancho = 80};
};

TEST_F(SesionSala, AnunciaLaImpresoraImprimeYContestaCadaTrabajoEnOrden) {
    // A numeric id, an ignorable message and a "ping" from the sala get no reply. Bad base64 and
    // empty datos each get a "fallo" result, and only the valid job is printed.
    guion_->sucesos.push_back(pruebas::texto(std::string(TRABAJO)));
    guion_->sucesos.push_back(pruebas::texto("ping"));
    guion_->sucesos.push_back(pruebas::texto(R"({"tipo":"trabajo_listo","id":9})"));
    guion_->sucesos.push_back(pruebas::recibido(MensajeIgnorable{}));
    guion_->sucesos.push_back(
        pruebas::texto(R"({"datos":"QUJD!","de":"caja-8","id":"t2","tipo":"trabajo_listo"})"));
    guion_->sucesos.push_back(
        pruebas::texto(R"({"datos":"","de":"caja-8","id":"t3","tipo":"trabajo_listo"})"));

    ASSERT_TRUE(sesion());

    ASSERT_EQ(red_.direcciones.size(), 1u);
    EXPECT_EQ(red_.direcciones[0].destino, "/v1/conectar?boleto=b%2B1");
    EXPECT_EQ(guion_->enviados,
              (std::vector<std::string>{
                  std::string(LISTA),
                  R"({"estado":"impreso","id":"t1","para":"caja-7","tipo":"resultado"})",
                  R"({"estado":"fallo","id":"t2","para":"caja-8","tipo":"resultado"})",
                  R"({"estado":"fallo","id":"t3","para":"caja-8","tipo":"resultado"})"}));
    ASSERT_EQ(puerto_.encargos.size(), 1u);
    // Printer name, decoded bytes and title of the one job that printed.
    EXPECT_EQ(puerto_.encargos[0], (PuertoDeSala::Encargo{"Caja 1", "ABC", "Mesa 3", false}));
    EXPECT_TRUE(sala_.estado().conectado);
    EXPECT_FALSE(guion_->cerrada_sin_estado);
    EXPECT_EQ(registro_.contenido(),
              linea("INFO", "Conectado a la sala de la tienda") +
                  linea("INFO", "Trabajo 7 de la sala (3 bytes)") +
                  linea("ERROR", "Un trabajo de la sala no salio: no viene en base64") +
                  linea("ERROR", "Un trabajo de la sala no salio: viene vacio"));
}

TEST_F(SesionSala, SinPongLaConexionTerminaEnElSegundoPing) {
    // The first ping goes at 30 s without an answer, and the session ends at 60 s, when the second
    // ping would be due, without sending it.
    nada_durante(200s);
    EXPECT_EQ(sesion().error(), "La sala no contesto el ping");
    EXPECT_EQ(guion_->enviados, (std::vector<std::string>{std::string(LISTA), "ping"}));
    EXPECT_EQ(reloj_.transcurrido(), 60s);
}

TEST_F(SesionSala, SoloUnPongExactoCuenta) {
    nada_durante(30s);
    guion_->sucesos.push_back(pruebas::texto("pong"));
    // The exact "pong" after the first ping lets the second go at 60 s. Near misses and ignorable
    // messages do not count, so the session ends at 90 s.
    nada_durante(30s);
    for (std::string casi : {"Pong", " pong", "pong "}) {
        guion_->sucesos.push_back(pruebas::texto(casi));
    }
    guion_->sucesos.push_back(pruebas::recibido(MensajeIgnorable{}));
    nada_durante(100s);
    EXPECT_EQ(sesion().error(), "La sala no contesto el ping");
    EXPECT_EQ(guion_->enviados, (std::vector<std::string>{std::string(LISTA), "ping", "ping"}));
    EXPECT_EQ(reloj_.transcurrido(), 90s);
}

TEST_F(SesionSala, UnCambioDeImpresorasAnunciaLaNuevaDisposicionUnaSolaVez) {
    // The first change announces NO_LISTA, a change with the same state announces nothing, and a
    // spooler error counts as ready again. That makes four listings: one on opening and one per
    // change.
    nada_durante(2s);
    const int listados_al_abrir = 1;
    suceso([&] {
        // No listing may happen without a change in the counter.
        EXPECT_EQ(puerto_.listados, listados_al_abrir) << "listed without a change";
        puerto_.lista = ListaDeImpresoras{PuertoDeSala::impresora("Caja 1", "pausada")};
        cambios_.contador += 1;
    });
    nada_durante(2s);
    suceso([&] { cambios_.contador += 1; });
    nada_durante(2s);
    suceso([&] {
        puerto_.lista = std::unexpected(std::string("sin spooler"));
        cambios_.contador += 1;
    });
    ASSERT_TRUE(sesion());
    EXPECT_EQ(guion_->enviados, (std::vector<std::string>{std::string(LISTA), std::string(NO_LISTA),
                                                          std::string(LISTA)}));
    EXPECT_EQ(puerto_.listados, 4);
}

TEST_F(SesionSala, ElPingTambienRevisaLaImpresora) {
    suceso(
        [&] { puerto_.lista = ListaDeImpresoras{PuertoDeSala::impresora("Caja 1", "sin papel")}; });
    nada_durante(30s);
    guion_->sucesos.push_back(pruebas::texto("pong"));
    ASSERT_TRUE(sesion());
    EXPECT_EQ(guion_->enviados,
              (std::vector<std::string>{std::string(LISTA), "ping", std::string(NO_LISTA)}));
}

TEST_F(SesionSala, UnCambioDeEmparejamientoCierraSinEsperarALaSala) {
    nada_durante(3s);
    // Removing the pairing at 3 s closes the connection at once, with no close status, instead of
    // waiting out the remaining silence.
    suceso([&] { ASSERT_TRUE(quitar_sala(*sala_.sala)); });
    nada_durante(60s);
    ASSERT_TRUE(sesion());
    EXPECT_TRUE(guion_->cerrada_sin_estado);
    EXPECT_EQ(reloj_.transcurrido(), 3s);
}

TEST_F(SesionSala, FallosDeLaRed) {
    // Each sesion() call takes the next connection. A received network error, a nullptr connection
    // and failing sends each end the session with their own text.
    guion_->sucesos.push_back(pruebas::recibido(FalloDeRed{"Connection reset by peer"}));
    EXPECT_EQ(sesion().error(), "Connection reset by peer");

    red_.conexiones.push_back(nullptr);
    EXPECT_EQ(sesion().error(), "Connection refused");

    auto otra = std::make_shared<pruebas::GuionDeConexion>();
    otra->fallar_envios = true;
    red_.conexiones.push_back(otra);
    EXPECT_EQ(sesion().error(), "Broken pipe");

    // A sala URL with no host fails before reaching the network.
    destino_.sala = "wss://:99";
    EXPECT_FALSE(sesion());
    EXPECT_EQ(red_.direcciones.size(), 3u) << "an address without a host reached the network";
}

TEST_F(SesionSala, SinListaDeImpresorasLaImpresoraCuentaComoListaYRecibeTrabajos) {
    // When the printer list cannot be read, the printer is announced as ready and still gets jobs.
    puerto_.lista = std::unexpected(std::string("sin spooler"));
    guion_->sucesos.push_back(pruebas::texto(std::string(TRABAJO)));
    ASSERT_TRUE(sesion());
    EXPECT_EQ(guion_->enviados.at(0), LISTA);
    EXPECT_EQ(puerto_.encargos.size(), 1u);
}

}  // namespace
}  // namespace impresora
