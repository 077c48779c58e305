// The relay thread end to end: real TLS, a WebSocket peer of another implementation, a real
// ticket request, real printing through a private CUPS scheduler.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "comun/base64.hpp"
#include "comun/json/escritor.hpp"
#include "impresora/tests/red/entorno_de_sala.hpp"
#include "impresora/tests/registro_de_prueba.hpp"

namespace impresora {
namespace {

using namespace std::chrono_literals;
using pruebas::SalaEnPython;
using Evento = SalaEnPython::Evento;

// The ready announcement, compared as exact text, so key order and spacing matter. NO_LISTA
// differs only in lista being false, and is what a disabled queue produces.
constexpr std::string_view LISTA = R"({"ancho":80,"lista":true,"tipo":"lista","version":"0.5.0"})";
constexpr std::string_view NO_LISTA =
    R"({"ancho":80,"lista":false,"tipo":"lista","version":"0.5.0"})";

// Gives the same bytes for the same seed. Each generator output keeps only its low byte, so any
// byte value, zero included, can appear, and an exact comparison catches any change in transit.
std::string bytes_al_azar(std::size_t cuantos, unsigned semilla) {
    std::mt19937 azar(semilla);
    std::string bytes(cuantos, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(azar());
    }
    return bytes;
}

// A trabajo_listo message as the peer sends it. It is built with escribir_json, so the data is
// escaped as JSON.
std::string trabajo(const std::string& id, const std::string& datos) {
    return comun::json::escribir_json({{"datos", datos},
                                       {"de", "caja-web"},
                                       {"id", id},
                                       {"tipo", "trabajo_listo"},
                                       {"titulo", "Mesa 5"}});
}

// The exact reply expected for a job, keys in the relay's order. The id and estado are spliced in
// as they are, so they must hold no quotes.
std::string resultado(const std::string& id, const std::string& estado) {
    return R"({"estado":")" + estado + R"(","id":")" + id +
           R"(","para":"caja-web","tipo":"resultado"})";
}

// registro_ is declared before entorno_, so it is built earlier and destroyed later than the
// environment whose threads log into it.
class SalaDeVerdad : public testing::Test {
  protected:
    bool en_el_registro(const std::string& texto) {
        return registro_.contenido().find(texto) != std::string::npos;
    }
    // Seconds between the peer's recorded ticket requests, taken from each event's t stamp; for
    // example, 3 requests give 2 waits.
    std::vector<double> esperas_entre_pedidos(std::size_t cuantos) {
        auto pedidos = tienda().esperar_eventos("pedido", cuantos);
        std::vector<double> esperas;
        for (std::size_t i = 1; i < cuantos; ++i) {
            esperas.push_back(pedidos[i]["t"].get<double>() - pedidos[i - 1]["t"].get<double>());
        }
        return esperas;
    }
    SalaEnPython& tienda() { return entorno_.tienda; }

    pruebas::RegistroDePrueba registro_;
    pruebas::EntornoDeSala entorno_;
};

TEST_F(SalaDeVerdad, ConectaAnunciaImprimeYContestaPorTls) {
    // The boleto holds +, / and =, which must reach the connection URL percent-encoded.
    tienda().responder_boleto(200, R"({"boleto":"a+b/c=="})");
    // One connection for the whole test, so it runs on the program's times. A ping shortened to
    // a second is no longer than taking in and printing the 1 MiB job on a loaded sanitizer
    // build; the pong sent meanwhile waits behind the job, and the connection then ends, as it
    // must, with "La sala no contesto el ping".
    entorno_.arrancar(entorno_.destino(tienda().api_tls() + "//", tienda().sala_tls() + "/"),
                      TiemposDeSala{});

    // Although the addresses above end in extra slashes, the request line still carries the plain
    // path.
    Evento pedido = tienda().esperar(SalaEnPython::de_tipo("pedido"));
    EXPECT_EQ(pedido["linea"], "POST /agente/boleto HTTP/1.1");
    EXPECT_EQ(pedido["cuerpo"], "{}");
    // Header names are looked up in lower case; a repeated header keeps its last value.
    std::map<std::string, std::string> encabezados;
    for (const auto& par : pedido["encabezados"]) {
        encabezados[par[0]] = par[1];
    }
    EXPECT_EQ(encabezados["authorization"], "Bearer " + std::string(pruebas::TOKEN_DE_PRUEBA));
    EXPECT_EQ(encabezados["content-type"], "application/json");
    EXPECT_EQ(encabezados["user-agent"], "vorbel-impresora/0.5.0");
    // + becomes %2B, / becomes %2F and each = becomes %3D.
    EXPECT_EQ(tienda().esperar(SalaEnPython::de_tipo("conexion"))["ruta"],
              "/v1/conectar?boleto=a%2Bb%2Fc%3D%3D");
    tienda().esperar(SalaEnPython::mensaje(std::string(LISTA)));

    const std::string ticket = bytes_al_azar(4096, 1);
    tienda().enviar(trabajo("t-1", comun::codificar_base64(ticket)));
    tienda().esperar(SalaEnPython::mensaje(resultado("t-1", "impreso")));
    auto recibidos = entorno_.impresora.esperar_tickets(1);
    ASSERT_EQ(recibidos.size(), 1u) << entorno_.cupsd.registro();
    EXPECT_TRUE(recibidos[0] == ticket) << "the ticket changed on the way";
    EXPECT_TRUE(entorno_.conectado());

    // In base64, 1 MiB becomes 1398104 bytes, still under the 2 MiB message limit tested below.
    const std::string un_mega = bytes_al_azar(1 << 20, 2);
    tienda().enviar(trabajo("t-mega", comun::codificar_base64(un_mega)));
    tienda().esperar(SalaEnPython::mensaje(resultado("t-mega", "impreso")));
    recibidos = entorno_.impresora.esperar_tickets(2);
    ASSERT_EQ(recibidos.size(), 2u) << entorno_.cupsd.registro();
    EXPECT_TRUE(recibidos[1] == un_mega) << "the 1 MiB ticket changed on the way";

    // Asterisks are not base64: the relay answers fallo for that id and keeps the connection.
    tienda().enviar(trabajo("t-2", "no*es*base64"));
    tienda().esperar(SalaEnPython::mensaje(resultado("t-2", "fallo")));
    EXPECT_TRUE(en_el_registro("ERROR Un trabajo de la sala no salio: no viene en base64"));
    EXPECT_TRUE(en_el_registro("INFO Conectado a la sala de la tienda"));
    EXPECT_TRUE(en_el_registro("INFO Trabajo "));
    // Once the thread has ended, any connection it began is in the peer's events.
    entorno_.parar();
    // Exactly one connection: neither the bad job nor the large one made the relay reconnect.
    EXPECT_EQ(tienda().eventos("conexion").size(), 1u) << registro_.contenido();

    // The token, the raw boleto and its percent-encoded form must all be absent from the log.
    const std::string registro = registro_.contenido();
    EXPECT_EQ(registro.find(pruebas::TOKEN_DE_PRUEBA), std::string::npos) << registro;
    EXPECT_EQ(registro.find("a+b/c=="), std::string::npos) << registro;
    EXPECT_EQ(registro.find("a%2Bb"), std::string::npos) << registro;
}

// A one-letter token "o" or boleto "e" would be found inside ordinary words, so searching for them
// proves nothing. Instead, every line must be one of the known messages, whole.
TEST_F(SalaDeVerdad, UnSecretoDeUnaLetraNoDesfiguraElRegistroNiApareceEnEl) {
    // First a 500 makes the relay log its no-boleto line. Then a boleto is given, and with pongs
    // off the ping timer cuts the connection.
    tienda().responder_boleto(500, "");
    tienda().ordenar({{"orden", "pong"}, {"activo", false}});
    entorno_.arrancar(entorno_.destino(tienda().api(), tienda().sala()), pruebas::tiempos_cortos(),
                      "o");
    const std::string sin_boleto = "INFO Sin boleto de la sala: La API contesto 500";
    // The trailing newline matches a whole line, not the start of a longer one.
    ASSERT_TRUE(pruebas::esperar_que([&] { return en_el_registro(sin_boleto + "\n"); }))
        << registro_.contenido();
    tienda().responder_boleto(200, R"({"boleto":"e"})");
    const std::string sin_pong = "INFO Se corto la sala: La sala no contesto el ping";
    ASSERT_TRUE(pruebas::esperar_que([&] { return en_el_registro(sin_pong + "\n"); }))
        << registro_.contenido();

    // Every line is one of the program's texts, whole: no secret went into any of them.
    const std::set<std::string> conocidas = {sin_boleto, "INFO Conectado a la sala de la tienda",
                                             sin_pong};
    // Every line must carry the capture's prefix, and the rest of the line must be in the set.
    std::istringstream lineas(registro_.contenido());
    for (std::string linea; std::getline(lineas, linea);) {
        ASSERT_TRUE(linea.starts_with(pruebas::RegistroDePrueba::PREFIJO)) << linea;
        EXPECT_TRUE(conocidas.contains(linea.substr(pruebas::RegistroDePrueba::PREFIJO.size())))
            << linea;
    }
}

// Each case appends CR LF, a space, a tab or a NUL to one address. The relay must refuse it and
// log one fixed reason.
TEST_F(SalaDeVerdad, UnaDireccionConControlesOBlancosNuncaLlegaAUnaLineaDePedido) {
    // What follows the test relay's own api and sala addresses.
    struct Caso {
        std::string tras_la_api;
        std::string tras_la_sala;
    };
    const Caso casos[] = {
        {"/x\r\nX-Inyectado: 1", ""},  {"/x y", ""}, {"", "/x\r\nX-Inyectado: 1"}, {"", "/x\ty"},
        {"", std::string("/x\0y", 4)},
    };
    for (const Caso& caso : casos) {
        // Shows the suffix with its control characters escaped, so a failing case is readable.
        SCOPED_TRACE(testing::PrintToString(caso.tras_la_api + caso.tras_la_sala));
        // In each case only one suffix is nonempty, and it picks which of the two lines to wait
        // for.
        const bool la_api = !caso.tras_la_api.empty();
        const std::string linea =
            std::string(la_api ? "INFO Sin boleto de la sala: La direccion de la API no sirve: "
                               : "INFO Se corto la sala: La direccion de la sala no sirve: ") +
            "lleva espacios o caracteres de control\n";
        // Searches only the text logged after this point, since earlier cases log the same
        // sentence.
        const std::size_t antes = registro_.contenido().size();
        // A fresh environment per case, so its peer's events belong to this case only.
        pruebas::EntornoDeSala entorno;
        entorno.arrancar(entorno.destino(entorno.tienda.api() + caso.tras_la_api,
                                         entorno.tienda.sala_cruda() + caso.tras_la_sala));
        ASSERT_TRUE(pruebas::esperar_que([&] {
            return registro_.contenido().find(linea, antes) != std::string::npos;
        })) << registro_.contenido();
        entorno.parar();
        EXPECT_TRUE(entorno.tienda.eventos("conexion").empty());
        // A bad API address stops the ticket request too. With only the sala address bad, the
        // request still goes out.
        EXPECT_EQ(entorno.tienda.eventos("pedido").empty(), la_api);
    }
}

TEST_F(SalaDeVerdad, SinPongSeCortaYVuelveAConectar) {
    // With pongs switched off, the relay's ping goes unanswered until it closes the connection.
    tienda().ordenar({{"orden", "pong"}, {"activo", false}});
    entorno_.arrancar(entorno_.destino(tienda().api(), tienda().sala()));
    tienda().esperar(SalaEnPython::mensaje("ping"));
    // Event positions order the peer's history, so the next wait accepts only a connection
    // recorded after the close.
    const std::size_t tras_el_cierre = tienda().esperar_posicion(SalaEnPython::de_tipo("cierre"));
    tienda().esperar(SalaEnPython::de_tipo("conexion"), tras_el_cierre);
    EXPECT_TRUE(en_el_registro("INFO Se corto la sala: La sala no contesto el ping"))
        << registro_.contenido();
    // At least the ready announcement and the ping arrived.
    EXPECT_EQ(tienda().eventos("mensaje").size() >= 2u, true);
}

TEST_F(SalaDeVerdad, UnMensajeDeMasDeDosMegasCortaLaConexion) {
    entorno_.arrancar(entorno_.destino(tienda().api(), tienda().sala()));
    tienda().esperar(SalaEnPython::mensaje(std::string(LISTA)));
    // 2 MiB plus one byte, 2097153 bytes, is just over the limit.
    tienda().enviar(std::string(2 * 1024 * 1024 + 1, 'x'));
    tienda().esperar(SalaEnPython::de_tipo("cierre"));
    // Two connections: the first one and the reconnection.
    tienda().esperar_eventos("conexion", 2);
    EXPECT_TRUE(pruebas::esperar_que([&] { return en_el_registro("INFO Se corto la sala: "); }));
    // A job printed after the cut proves the new connection works.
    tienda().enviar(trabajo("t-1", comun::codificar_base64("despues")));
    tienda().esperar(SalaEnPython::mensaje(resultado("t-1", "impreso")));
}

// With the poller running, disabling Caja1 must announce NO_LISTA once, and enabling it must
// announce LISTA, without reconnecting.
TEST_F(SalaDeVerdad, UnaColaDeshabilitadaSeAnunciaUnaVez) {
    entorno_.vigilar_impresoras();
    entorno_.arrancar(entorno_.destino(tienda().api(), tienda().sala()));
    // Each wait starts at the previous event's position, so the messages must arrive in this
    // order.
    const std::size_t lista = tienda().esperar_posicion(SalaEnPython::mensaje(std::string(LISTA)));

    entorno_.cupsd.deshabilitar("Caja1");
    const std::size_t no_lista =
        tienda().esperar_posicion(SalaEnPython::mensaje(std::string(NO_LISTA)), lista);
    // Two pings later (each one looks at the printer again) nothing more was said.
    const std::size_t primer_ping =
        tienda().esperar_posicion(SalaEnPython::mensaje("ping"), no_lista);
    tienda().esperar(SalaEnPython::mensaje("ping"), primer_ping);
    std::size_t anuncios = 0;
    for (const auto& mensaje : tienda().eventos("mensaje")) {
        // A message without texto counts as empty and never matches.
        anuncios += mensaje.value("texto", "") == NO_LISTA;
    }
    EXPECT_EQ(anuncios, 1u);

    entorno_.cupsd.habilitar("Caja1");
    tienda().esperar(SalaEnPython::mensaje(std::string(LISTA)), primer_ping);
    entorno_.parar();
    // Still one connection: both changes went over the first one.
    EXPECT_EQ(tienda().eventos("conexion").size(), 1u);
}

// On the program's own times, removing the pairing must close the WebSocket within 3 s, and
// conectado must turn false.
TEST_F(SalaDeVerdad, QuitarCierraLaConexionEnUnSegundoSinEstado) {
    entorno_.arrancar(entorno_.destino(tienda().api(), tienda().sala()), TiemposDeSala{});
    tienda().esperar(SalaEnPython::mensaje(std::string(LISTA)));
    ASSERT_TRUE(pruebas::esperar_que([&] { return entorno_.conectado(); }));
    ASSERT_TRUE(quitar_sala(*entorno_.sala));
    auto cierre = tienda().esperar(SalaEnPython::de_tipo("cierre"), 0, 3s);
    EXPECT_EQ(cierre["codigo"], 1005) << "a close without status code reads as 1005";
    EXPECT_TRUE(pruebas::esperar_que([&] { return !entorno_.conectado(); }));
}

TEST_F(SalaDeVerdad, LaCredencialRevocadaSeOlvidaEnElArchivo) {
    tienda().responder_boleto(401, R"({"error":"agente.revocado"})");
    entorno_.arrancar(entorno_.destino(tienda().api(), tienda().sala()));
    ASSERT_TRUE(pruebas::esperar_que([&] {
        // Exact text, so the saved file must have this key order and no spaces.
        return entorno_.archivo_de_sala() == R"({"token":null,"destino":null})";
    })) << entorno_.archivo_de_sala();
    EXPECT_TRUE(en_el_registro("INFO La credencial de la sala ya no sirve"));
    // The thread asks and waits for the answer: once it has ended, any second request is in.
    entorno_.parar();
    EXPECT_EQ(tienda().eventos("pedido").size(), 1u);
}

// A 403 pauses for pausa_por_prohibido before the next request. A second environment checks that
// the pause ends when conectar_sala changes the pairing.
TEST_F(SalaDeVerdad, ProhibidoPausaHastaQueCambiaElEmparejamiento) {
    tienda().responder_boleto(403, R"({"error":"agente.revocado"})");
    auto tiempos = pruebas::tiempos_cortos();
    tiempos.pausa_por_prohibido = 1500ms;
    entorno_.arrancar(entorno_.destino(tienda().api(), tienda().sala()), tiempos);
    // Two requests, one wait, measured by the peer's clock.
    auto esperas = esperas_entre_pedidos(2);
    EXPECT_GE(esperas[0], 1.5);

    // A pause as long as the program's ends as soon as the pairing changes.
    entorno_.parar();
    pruebas::EntornoDeSala otro;
    otro.tienda.responder_boleto(403, "");
    otro.arrancar(otro.destino(otro.tienda.api(), otro.tienda.sala()), pruebas::tiempos_cortos());
    otro.tienda.esperar(SalaEnPython::de_tipo("pedido"));
    // The API address with a trailing slash counts as a different pairing, so the second request
    // must come well before the 60 s pause of tiempos_cortos ends.
    ASSERT_TRUE(
        conectar_sala(*otro.sala, otro.destino(otro.tienda.api() + "/", otro.tienda.sala())));
    otro.tienda.esperar_eventos("pedido", 2, 10s);
    // Nothing was logged: the 403 answers in both environments wrote no line.
    EXPECT_EQ(registro_.contenido(), "");
}

// Both answers, a 500 and a status of 0, must follow the reconnection steps of tiempos_cortos.
TEST_F(SalaDeVerdad, UnaApiQueFallaOSeCallaEsperaUnoDosCincoDiezTreinta) {
    for (int estado : {500, 0}) {
        pruebas::EntornoDeSala entorno;
        entorno.tienda.responder_boleto(estado, R"({"boleto":"no"})");
        entorno.arrancar(entorno.destino(entorno.tienda.api(), entorno.tienda.sala()));
        // Seven requests give the six waits of the table.
        auto pedidos = entorno.tienda.esperar_eventos("pedido", 7);
        std::vector<double> esperas;
        for (std::size_t i = 1; i < 7; ++i) {
            esperas.push_back(pedidos[i]["t"].get<double>() - pedidos[i - 1]["t"].get<double>());
        }
        // 0.1, 0.2, 0.5, 1, 3, 3 s: each at least its step, the steps growing, the last one
        // repeated.
        const std::vector<double> tabla = {0.1, 0.2, 0.5, 1.0, 3.0, 3.0};
        for (std::size_t i = 0; i < tabla.size(); ++i) {
            EXPECT_GE(esperas[i], tabla[i]) << estado << " wait " << i;
            // Checks waits 2, 3 and 4 (0.5, 1 and 3 s) against the wait before; wait 5 repeats 3 s
            // and is checked below by ratio.
            if (i > 1 && i < 5) {  // steps at least twice the last stand out even when busy
                EXPECT_GT(esperas[i], esperas[i - 1]) << estado << " wait " << i;
            }
        }
        // 3 s over 3 s is 1; a ratio under 1.5 allows for delay but rules out a further step.
        EXPECT_LT(esperas[5] / esperas[4], 1.5) << estado;
        // 3 s over 0.1 s is 30; a ratio over 5 shows the steps grew, even if the first wait ran
        // long.
        EXPECT_GT(esperas[4] / esperas[0], 5.0) << estado;
    }
    EXPECT_TRUE(en_el_registro("INFO Sin boleto de la sala: La API contesto 500"));
}

TEST_F(SalaDeVerdad, UnaApiInalcanzableSeRegistraYSeReintenta) {
    sockaddr_in direccion{};
    int cerrado = pruebas::enchufe_en_el_bucle_local(direccion);  // bound, never listening
    // The bound port refuses connections, so the relay cannot reach the API.
    const std::string api = "http://127.0.0.1:" + std::to_string(ntohs(direccion.sin_port));
    entorno_.arrancar(entorno_.destino(api, tienda().sala()));
    EXPECT_TRUE(pruebas::esperar_que([&] {
        const std::string registro = registro_.contenido();
        // The second search starts after the first match, so two separate lines are needed.
        std::size_t primera = registro.find("INFO Sin boleto de la sala: ");
        return primera != std::string::npos &&
               registro.find("INFO Sin boleto de la sala: ", primera + 1) != std::string::npos;
    })) << registro_.contenido();
    ::close(cerrado);
}

// With only a foreign authority trusted, a TLS API fails before any request is recorded. A plain
// API gets its request through, but the TLS sala is then refused and no connection is made.
TEST_F(SalaDeVerdad, UnCertificadoDeOtraAutoridadNoSeAcepta) {
    pruebas::AutoridadDePrueba ajena;
    // Built after entorno_, so it overrides the environment's trust for the rest of the test and
    // then restores it.
    pruebas::ConfianzaDePrueba solo_la_ajena(ajena.certificado_raiz());
    entorno_.arrancar(entorno_.destino(tienda().api_tls(), tienda().sala_tls()));
    ASSERT_TRUE(pruebas::esperar_que([&] { return en_el_registro("Sin boleto de la sala: "); }));
    entorno_.parar();
    EXPECT_TRUE(tienda().eventos("pedido").empty());

    pruebas::EntornoDeSala plano;
    // plano's own ConfianzaDePrueba set its authority again, so the foreign one must be set once
    // more.
    pruebas::ConfianzaDePrueba otra_vez_la_ajena(ajena.certificado_raiz());
    plano.arrancar(plano.destino(plano.tienda.api(), plano.tienda.sala_tls()));
    ASSERT_TRUE(pruebas::esperar_que([&] { return en_el_registro("Se corto la sala: "); }))
        << registro_.contenido();
    plano.parar();
    EXPECT_FALSE(plano.tienda.eventos("pedido").empty());
    EXPECT_TRUE(plano.tienda.eventos("conexion").empty());
    EXPECT_FALSE(en_el_registro("Conectado a la sala"));
}

}  // namespace
}  // namespace impresora

namespace impresora {
namespace {

// A certificate for another DNS name fails for both the TLS API and the TLS sala. A certificate
// with the loopback IP accepts a sala reached by 127.0.0.1.
TEST(SalaDeVerdadNombres, UnCertificadoDeOtroNombreNoSeAceptaYUnoPorLaIpSi) {
    pruebas::RegistroDePrueba registro;
    // A local capture, since this test has no fixture.
    auto en_el_registro = [&](std::string_view texto) {
        return registro.contenido().find(texto) != std::string::npos;
    };
    {
        // Each environment is destroyed at the end of its block, which stops its threads and
        // restores the trust variables before the next one sets them.
        pruebas::EntornoDeSala ajeno("DNS:otra.example.org");
        ajeno.arrancar(ajeno.destino(ajeno.tienda.api_tls(), ajeno.tienda.sala_tls()));
        ASSERT_TRUE(pruebas::esperar_que([&] { return en_el_registro("Sin boleto de la sala: "); }))
            << registro.contenido();
        ajeno.parar();
        EXPECT_TRUE(ajeno.tienda.eventos("pedido").empty());
    }
    {
        // A plain API with a TLS sala: the failure comes at the connection and is logged as a cut.
        pruebas::EntornoDeSala ajeno("DNS:otra.example.org");
        ajeno.arrancar(ajeno.destino(ajeno.tienda.api(), ajeno.tienda.sala_tls()));
        ASSERT_TRUE(pruebas::esperar_que([&] { return en_el_registro("Se corto la sala: "); }))
            << registro.contenido();
        ajeno.parar();
        EXPECT_TRUE(ajeno.tienda.eventos("conexion").empty());
    }
    EXPECT_FALSE(en_el_registro("Conectado a la sala"));

    pruebas::EntornoDeSala propio;
    propio.arrancar(propio.destino(propio.tienda.api(), propio.tienda.sala_tls("127.0.0.1")));
    propio.tienda.esperar(SalaEnPython::mensaje(std::string(LISTA)));
}

}  // namespace
}  // namespace impresora
