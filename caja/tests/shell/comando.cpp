/*
 * Tests the "mensaje" command, which the page calls through the window. The command reads a text
 * argument from a JSON object, passes it to the shell's message handler and returns the handler's
 * answer as a JSON string. The fixture pairs a test log with a test shell, and helpers build the
 * arguments and call the command from the point of sale's origin. The tests cover unchanged
 * replies, bad arguments and other command names, and long polls that must not block other
 * messages while the thread pool stays within its cap. They also check that a panic in the print
 * factory becomes the failure reply plus two log lines.
 */
#include "caja/src/comando.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "caja/tests/shell/caja_de_prueba.hpp"
#include "comun/json/escritor.hpp"
#include "impresora/tests/registro_de_prueba.hpp"

namespace caja {

namespace {

using namespace std::chrono_literals;
using pruebas::CajaDePrueba;

// Every call claims to come from the remote point of sale page at /venta, not from a local page,
// so the permission check sees the origin it allows.
const marco::OrigenDeLlamada DESDE_LA_CAJA{.pagina_local = false,
                                           .url = pruebas::en_la_caja("/venta")};

// The arguments object the page sends for one message.
std::string argumentos(std::string_view texto) {
    // escribir_cadena appends texto as a JSON string value, so the result is a one-member object
    // whose member texto holds the message text exactly.
    std::string salida = R"({"texto":)";
    comun::json::escribir_cadena(salida, texto);
    salida += "}";
    return salida;
}

class Comando : public ::testing::Test {
  protected:
    impresora::pruebas::RegistroDePrueba registro_;
    CajaDePrueba caja_;

    // Returns the future at once, so a caller can block with get() or only poll with wait_for.
    // Passing a name other than the default "mensaje" exercises the command-name check.
    std::future<marco::Respuesta> invocar(std::string_view texto, std::string comando = "mensaje") {
        return caja_.ventana()->invocar(std::move(comando), argumentos(texto), DESDE_LA_CAJA);
    }
};

TEST_F(Comando, LaRespuestaLlegaALaPaginaComoTextoSinCambios) {
    // The cases include a non-ASCII id, a text that is not JSON and a poll with visto null, which
    // answers at once instead of waiting.
    for (std::string texto : {R"({"tipo":"hola","id":1})", R"({"tipo":"impresoras","id":"ñ"})",
                              "no es json", R"({"tipo":"esperar_cambios","visto":null})"}) {
        marco::Respuesta respuesta = invocar(texto).get();
        ASSERT_TRUE(respuesta.ok) << respuesta.error;
        ASSERT_TRUE(respuesta.valor.is_string());
        // The expected value comes from calling the handler directly, so the command must carry
        // the handler's string without wrapping or reformatting it.
        EXPECT_EQ(respuesta.valor.get<std::string>(), caja_.atender(texto)) << texto;
    }
    EXPECT_EQ(registro_.contenido(), "");
}

TEST_F(Comando, SinTextoDeArgumentoLaLlamadaSeRechazaSinLinea) {
    // None of these has a string member texto: one has a number, one has no member, one has null,
    // and one is an array instead of an object. The error names the field and the command, and the
    // reader's detail follows the colon.
    for (std::string argumentos : {R"({"texto":5})", R"({})", R"({"texto":null})", "[]"}) {
        marco::Respuesta respuesta =
            caja_.ventana()->invocar("mensaje", argumentos, DESDE_LA_CAJA).get();
        EXPECT_FALSE(respuesta.ok) << argumentos;
        EXPECT_TRUE(respuesta.error.starts_with("invalid args `texto` for command `mensaje`: "))
            << respuesta.error;
    }
    EXPECT_EQ(registro_.contenido(), "");
}

TEST_F(Comando, OtroNombreDeComandoNoSeAtiende) {
    // The permission stops it before the handler...
    marco::Respuesta respuesta = invocar(R"({"tipo":"hola"})", "Mensaje").get();
    EXPECT_FALSE(respuesta.ok);
    // ...and the handler itself would let it go unanswered.
    std::promise<marco::Respuesta> entregada;
    // A standalone Despacho with the test factory, bound to the test shell's shared state, lets
    // the handler be called without the permission layer in front of it.
    auto despacho = std::make_shared<Despacho>(pruebas::fabrica_de_prueba());
    despacho->enlazar(caja_.prueba().compartida());
    // despachar_comando returns false for a name it does not handle, yet it still delivers a
    // failed response through the callback.
    EXPECT_FALSE(despachar_comando(
        despacho, marco::Llamada("Mensaje", "caja", DESDE_LA_CAJA, argumentos("{}"),
                                 [&](marco::Respuesta r) { entregada.set_value(std::move(r)); })));
    EXPECT_FALSE(entregada.get_future().get().ok);
}

TEST_F(Comando, UnaEsperaLargaNoDetieneLosDemasMensajes) {
    std::vector<std::future<marco::Respuesta>> esperas;
    // Twenty polls with visto 0 while the counter is still 0, so every one of them blocks until
    // the counter moves.
    for (int i = 0; i < 20; ++i) {
        esperas.push_back(invocar(R"({"tipo":"esperar_cambios","visto":0})"));
    }
    marco::Respuesta hola = invocar(R"({"tipo":"hola","id":1})").get();
    EXPECT_TRUE(hola.ok);
    marco::Respuesta impresoras = invocar(R"({"tipo":"impresoras"})").get();
    EXPECT_TRUE(impresoras.ok);
    for (auto& espera : esperas) {
        // wait_for(0s) only checks the state, so every poll must still be pending after the other
        // two messages were answered.
        EXPECT_EQ(espera.wait_for(0s), std::future_status::timeout);
    }
    // One increment wakes every poll, and each answers with cambios 1 and a null id, since none of
    // them sent an id.
    caja_.cambios().contador.fetch_add(1);
    for (auto& espera : esperas) {
        EXPECT_EQ(espera.get().valor, R"({"cambios":1,"id":null,"ok":true})");
    }
}

// However many long polls the page holds, the pool stays within its cap and a "hola" or a print
// still starts at once; the polls past their share start as earlier ones answer.
TEST_F(Comando, LasEsperasRetenidasNoPasanDelTopeNiDetienenLoDemas) {
    // 120 polls, checked against the thread cap in a default-constructed Limites.
    constexpr int ESPERAS = 120;
    const ReservaDeHilos::Limites limites;
    std::vector<std::future<marco::Respuesta>> esperas;
    for (int i = 0; i < ESPERAS; ++i) {
        esperas.push_back(invocar(R"({"tipo":"esperar_cambios","visto":0})"));
    }
    for (int i = 0; i < 5; ++i) {
        // Five rounds of each message, each given up to ten seconds; a timeout here means the held
        // polls have taken every thread.
        EXPECT_EQ(invocar(R"({"tipo":"hola","id":1})").wait_for(10s), std::future_status::ready);
        EXPECT_EQ(invocar(R"({"tipo":"impresoras"})").wait_for(10s), std::future_status::ready);
    }
    // The thread count is checked both while all polls are held and after all of them have
    // answered.
    EXPECT_LE(caja_.despacho().reserva().hilos(), limites.hilos);
    for (auto& espera : esperas) {
        EXPECT_EQ(espera.wait_for(0s), std::future_status::timeout);
    }
    caja_.cambios().contador.fetch_add(1);
    for (auto& espera : esperas) {
        EXPECT_EQ(espera.get().valor, R"({"cambios":1,"id":null,"ok":true})");
    }
    EXPECT_LE(caja_.despacho().reserva().hilos(), limites.hilos);
}

TEST(ComandoQueFalla, UnPanicoDejaDosLineasYLaRespuestaDeFallo) {
    impresora::pruebas::RegistroDePrueba registro;
    auto anterior = comun::gancho_actual();
    // The callback passed to the hook does nothing, so only the hook's own lines reach the log.
    // The previous hook is restored once the answer arrives.
    comun::instalar_gancho(impresora::gancho_de_panico([](const comun::InformacionDePanico&) {}));
    CajaDePrueba caja;
    // The factory panics on every call, so an "impresoras" message fails inside the handler.
    auto despacho = std::make_shared<Despacho>([](std::shared_ptr<impresora::Actividad>) {
        comun::panico("puerto de prueba roto");
        return std::shared_ptr<impresora::Impresion>();
    });
    despacho->enlazar(caja.prueba().compartida());
    std::promise<marco::Respuesta> entregada;
    // The command counts as handled (true), and the page gets ok with RESPUESTA_DE_FALLO as its
    // value rather than an error.
    EXPECT_TRUE(despachar_comando(
        despacho, marco::Llamada("mensaje", "caja", DESDE_LA_CAJA,
                                 argumentos(R"({"tipo":"impresoras","id":5})"),
                                 [&](marco::Respuesta r) { entregada.set_value(std::move(r)); })));
    marco::Respuesta respuesta = entregada.get_future().get();
    comun::instalar_gancho(anterior);
    EXPECT_TRUE(respuesta.ok);
    EXPECT_EQ(respuesta.valor, std::string(RESPUESTA_DE_FALLO));
    std::string lineas = registro.contenido();
    EXPECT_TRUE(lineas.starts_with("[2025-01-02 03:04:05] ERROR Algo trono: ")) << lineas;
    EXPECT_NE(lineas.find("puerto de prueba roto\n[2025-01-02 03:04:05] ERROR No se pudo atender "
                          "un mensaje: "),
              std::string::npos)
        << lineas;
    // The first line carries the panic text and the second the failed message; exactly two
    // newlines means nothing else was logged.
    EXPECT_EQ(std::count(lineas.begin(), lineas.end(), '\n'), 2);
}

}  // namespace

}  // namespace caja
