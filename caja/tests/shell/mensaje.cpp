/*
 * Tests the shell's message handler through the test shell: which texts the shell answers itself
 * (hola, ventana and esperar_cambios) and which reach the agent untouched. Expected replies are
 * whole JSON strings with their members in alphabetical order. They are built from HOLA, whose ID
 * marker is replaced by the echoed id, and from invalido for PEDIDO_INVALIDO errors. Window
 * actions are checked against the test window's state after syncing with its main thread.
 * esperar_cambios is driven by a fake clock, so its 25-second limit passes without real waiting.
 */
#include "caja/src/mensaje.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "caja/tests/shell/caja_de_prueba.hpp"
#include "impresora/tests/registro_de_prueba.hpp"

namespace caja {

namespace {

using pruebas::CajaDePrueba;

// The hola reply, members in alphabetical order. ID marks the id value's slot, and the build's
// VORBEL_VERSION macro is spliced between two raw literals.
const std::string HOLA =
    R"({"actualizado":null,"agente":"vorbel-caja","capacidades":["sala","avisos","ventana","zoom","equipo","actualizar"],"id":ID,"ok":true,"protocolo":1,"protocoloMinimo":1,"version":")" VORBEL_VERSION
    R"("})";

// Replaces the first "ID" found, which is the id slot. The id is inserted as raw JSON text, so
// "null" and "7" become a JSON null and a number.
std::string hola_con(std::string_view id) {
    std::string texto = HOLA;
    texto.replace(texto.find("ID"), 2, id);
    return texto;
}

std::string invalido(std::string_view id) {
    // Doubled braces are literal braces for fmt, and id is inserted as raw JSON; for example,
    // invalido("1") gives {"error":"PEDIDO_INVALIDO","id":1,"ok":false}.
    return fmt::format(R"({{"error":"PEDIDO_INVALIDO","id":{},"ok":false}})", id);
}

struct Caso {
    std::string pedido;
    std::string respuesta;
};

class Mensaje : public ::testing::Test {
  protected:
    impresora::pruebas::RegistroDePrueba registro_;
    CajaDePrueba caja_;

    // Compares whole reply strings, so member order and number formatting both matter.
    void comprobar(const std::vector<Caso>& casos) {
        for (const Caso& caso : casos) {
            EXPECT_EQ(caja_.atender(caso.pedido), caso.respuesta) << "pedido: " << caso.pedido;
        }
    }
    // Texts the shell does not answer reach the agent unchanged.
    void comprobar_que_va_al_agente(const std::vector<std::string>& textos) {
        for (const std::string& texto : textos) {
            // The expected reply is computed from the agent first, and the handler must then
            // produce the same string.
            std::string esperada = caja_.agente(texto);
            EXPECT_EQ(caja_.atender(texto), esperada) << "pedido: " << texto;
        }
    }
};

TEST_F(Mensaje, HolaContestaLaCajaConElIdCopiado) {
    // The id is echoed as whatever JSON value it is, with its object members rewritten in
    // alphabetical order (a before b). Surrounding whitespace and extra members do not matter.
    comprobar({
        {R"({"tipo":"hola"})", hola_con("null")},
        {R"({"tipo":"hola","id":7})", hola_con("7")},
        {R"( {"id":{"b":[1,"x",null],"a":-2.5},"tipo":"hola","otro":true} )",
         hola_con(R"({"a":-2.5,"b":[1,"x",null]})")},
        // Names and values are compared once their escapes are read.
        {R"({"\u0074ipo":"h\u006Fla","id":[]})", hola_con("[]")},
        // A member named twice counts with its last value.
        {R"({"tipo":"impresoras","tipo":"hola","id":1,"id":2})", hola_con("2")},
    });
}

TEST_F(Mensaje, LoQueLaCajaNoContestaVaAlAgenteSinCambios) {
    // Each text misses what the shell answers. The cases are: wrong case, a trailing space or NUL,
    // a non-string tipo, a repeated tipo whose last value is a number, a non-object, trailing text
    // or a trailing comma, invalid UTF-8, no tipo, and the impresoras and sala types.
    comprobar_que_va_al_agente({
        R"({"tipo":"Hola","id":3})",
        R"({"tipo":"hola ","id":3})",
        R"({"tipo":"hola\u0000","id":3})",
        R"({"tipo":"ventana\u0000","accion":"estado"})",
        R"({"tipo":5,"id":3})",
        R"({"tipo":"hola","tipo":5})",
        R"([{"tipo":"hola"}])",
        R"("hola")",
        R"({"tipo":"hola"} x)",
        R"({"tipo":"hola",})",
        "{\"tipo\":\"hola\",\"x\":\"\xff\"}",
        "no es json",
        "",
        R"({"id":4})",
        R"({"tipo":"impresoras","id":"a"})",
        R"({"tipo":"sala","accion":"estado","id":9})",
    });
    // The agent's own replies, to be sure these were not answered by the shell.
    EXPECT_EQ(
        caja_.atender("no es json"),
        R"({"error":"JSON_INVALIDO","id":null,"mensaje":"El mensaje no es JSON","ok":false})");
    // The sala reply comes from the agent's state, which in the test shell is neither connected
    // nor paired.
    EXPECT_EQ(caja_.atender(R"({"tipo":"sala","accion":"estado","id":9})"),
              R"({"conectado":false,"emparejado":false,"id":9,"ok":true})");
}

TEST_F(Mensaje, ElTipoSeEncuentraDetrasDeUnMiembroGrande) {
    // A string member of two million characters comes before tipo. tipo_del_mensaje must still
    // find tipo, and the shell must still answer a hola placed after it.
    std::string grande(2'000'000, 'A');
    EXPECT_EQ(tipo_del_mensaje(R"({"datos":")" + grande + R"(","tipo":"imprimir"})"), "imprimir");
    EXPECT_EQ(caja_.atender(R"({"datos":")" + grande + R"(","tipo":"hola"})"), hola_con("null"));
    EXPECT_EQ(tipo_del_mensaje(R"({"tipo":"hola"})"), "hola");
    // Only a string tipo at the top level of a single object counts; an array value, a trailing
    // bracket or a nested tipo each give nullopt.
    EXPECT_EQ(tipo_del_mensaje(R"({"tipo":["hola"]})"), std::nullopt);
    EXPECT_EQ(tipo_del_mensaje(R"({"tipo":"hola"}])"), std::nullopt);
    EXPECT_EQ(tipo_del_mensaje(R"({"a":{"tipo":"hola"}})"), std::nullopt);
}

TEST_F(Mensaje, ElZoomSeAcotaYSeInforma) {
    // The factor is clamped to the range 0.5 to 1.5: 3 becomes 1.5, 0.1 and -2 become 0.5, and
    // 0.75 stays. Only the zoom action adds a zoom member. carga is 0 because no load event has
    // happened, and maximizada is the test window's starting state.
    comprobar({
        {R"({"tipo":"ventana","accion":"zoom","factor":3})",
         R"({"carga":0,"id":null,"maximizada":true,"ok":true,"zoom":1.5})"},
        {R"({"tipo":"ventana","accion":"zoom","factor":0.1,"id":"z"})",
         R"({"carga":0,"id":"z","maximizada":true,"ok":true,"zoom":0.5})"},
        {R"({"tipo":"ventana","accion":"zoom","factor":-2})",
         R"({"carga":0,"id":null,"maximizada":true,"ok":true,"zoom":0.5})"},
        {R"({"tipo":"ventana","accion":"zoom","factor":1})",
         R"({"carga":0,"id":null,"maximizada":true,"ok":true,"zoom":1.0})"},
        {R"({"tipo":"ventana","accion":"zoom","factor":0.75})",
         R"({"carga":0,"id":null,"maximizada":true,"ok":true,"zoom":0.75})"},
    });
    // The last accepted factor stays in the window state.
    EXPECT_EQ(caja_.ventana()->estado().zoom, 0.75);
    // A factor that is a string, null or missing is PEDIDO_INVALIDO with the id echoed.
    comprobar({
        {R"({"tipo":"ventana","accion":"zoom","factor":"1"})", invalido("null")},
        {R"({"tipo":"ventana","accion":"zoom","factor":null,"id":1})", invalido("1")},
        {R"({"tipo":"ventana","accion":"zoom"})", invalido("null")},
    });
    // A number beyond any double is not JSON the reader takes: the agent refuses the text.
    comprobar_que_va_al_agente({R"({"tipo":"ventana","accion":"zoom","factor":1e999})"});
    // Neither the invalid requests nor the unreadable one changed the zoom.
    EXPECT_EQ(caja_.ventana()->estado().zoom, 0.75);
}

TEST_F(Mensaje, LaBarraSoloCambiaConElNumeroDeCargaVigente) {
    auto ventana = caja_.ventana();
    // Each Iniciada event raises the load number, so after two starts the current number is 2.
    ventana->simular_carga(marco::EventoDeCarga::Iniciada, pruebas::en_la_caja("/"));
    ventana->simular_carga(marco::EventoDeCarga::Terminada, pruebas::en_la_caja("/"));
    ventana->simular_carga(marco::EventoDeCarga::Iniciada, pruebas::en_la_caja("/"));
    // Both propia, as a boolean, and carga, as a non-negative integer, are required; 2.0, -1, a
    // string propia and a missing propia are each PEDIDO_INVALIDO.
    comprobar({
        {R"({"tipo":"ventana","accion":"barra","propia":true})", invalido("null")},
        {R"({"tipo":"ventana","accion":"barra","propia":true,"carga":2.0})", invalido("null")},
        {R"({"tipo":"ventana","accion":"barra","propia":true,"carga":-1})", invalido("null")},
        {R"({"tipo":"ventana","accion":"barra","propia":"si","carga":2})", invalido("null")},
        {R"({"tipo":"ventana","accion":"barra","carga":2})", invalido("null")},
        // An older load number: queued (success), then dropped on the main thread.
        {R"({"tipo":"ventana","accion":"barra","propia":true,"carga":1})",
         R"({"carga":2,"id":null,"maximizada":true,"ok":true})"},
    });
    // sincronizar waits for queued main-thread work, so the stale request has already been dropped
    // when decoraciones is read.
    ASSERT_TRUE(caja_.prueba().sincronizar());
    EXPECT_TRUE(ventana->estado().decoraciones);

    // With the current number 2, the page's own bar replaces the system decorations once the main
    // thread runs.
    EXPECT_EQ(caja_.atender(R"({"tipo":"ventana","accion":"barra","propia":true,"carga":2})"),
              R"({"carga":2,"id":null,"maximizada":true,"ok":true})");
    ASSERT_TRUE(caja_.prueba().sincronizar());
    EXPECT_FALSE(ventana->estado().decoraciones);

    // A new load brings the system's bar back, and the old number no longer applies.
    ventana->simular_carga(marco::EventoDeCarga::Iniciada, pruebas::en_la_caja("/"));
    // The new Iniciada event brings the decorations back at once, before any sync.
    EXPECT_TRUE(ventana->estado().decoraciones);
    // The reply reports the new number 3, and the stale 2 leaves the decorations on.
    EXPECT_EQ(caja_.atender(R"({"tipo":"ventana","accion":"barra","propia":true,"carga":2})"),
              R"({"carga":3,"id":null,"maximizada":true,"ok":true})");
    ASSERT_TRUE(caja_.prueba().sincronizar());
    EXPECT_TRUE(ventana->estado().decoraciones);
    EXPECT_EQ(registro_.contenido(), "");
}

TEST_F(Mensaje, LasAccionesDeLaVentana) {
    auto ventana = caja_.ventana();
    // maximizar_o_restaurar toggles maximizada each time. minimizar leaves maximizada as it was
    // and sets minimizada in the window state.
    comprobar({
        {R"({"tipo":"ventana","accion":"estado","id":1})",
         R"({"carga":0,"id":1,"maximizada":true,"ok":true})"},
        {R"({"tipo":"ventana","accion":"maximizar_o_restaurar"})",
         R"({"carga":0,"id":null,"maximizada":false,"ok":true})"},
        {R"({"tipo":"ventana","accion":"maximizar_o_restaurar"})",
         R"({"carga":0,"id":null,"maximizada":true,"ok":true})"},
        {R"({"tipo":"ventana","accion":"minimizar"})",
         R"({"carga":0,"id":null,"maximizada":true,"ok":true})"},
    });
    EXPECT_TRUE(ventana->estado().minimizada);
    // cerrar hides the window without destroying it, once the main thread runs, and logs one INFO
    // line.
    EXPECT_EQ(caja_.atender(R"({"tipo":"ventana","accion":"cerrar"})"),
              R"({"carga":0,"id":null,"maximizada":true,"ok":true})");
    ASSERT_TRUE(caja_.prueba().sincronizar());
    EXPECT_FALSE(ventana->estado().visible);
    EXPECT_FALSE(ventana->estado().destruida);
    EXPECT_EQ(registro_.contenido(),
              "[2025-01-02 03:04:05] INFO Ventana escondida en la bandeja\n");
    // A missing accion, a non-string accion, a capitalised name, a NUL suffix or an unknown action
    // is each PEDIDO_INVALIDO.
    comprobar({
        {R"({"tipo":"ventana","id":1})", invalido("1")},
        {R"({"tipo":"ventana","accion":5})", invalido("null")},
        {R"({"tipo":"ventana","accion":"Cerrar"})", invalido("null")},
        {R"({"tipo":"ventana","accion":"cerrar\u0000"})", invalido("null")},
        {R"({"tipo":"ventana","accion":"maximizar"})", invalido("null")},
    });
}

TEST_F(Mensaje, UnaVentanaQueNoRespondeDaFalloWindows) {
    // Once the loop has ended every window request fails.
    caja_.prueba().doble().salir(0);
    caja_.prueba().esperar_salida();
    // The failure keeps the request's id. Each window request, including estado, answers
    // FALLO_WINDOWS and logs the loop's error once.
    EXPECT_EQ(
        caja_.atender(R"({"tipo":"ventana","accion":"zoom","factor":1,"id":4})"),
        R"({"error":"FALLO_WINDOWS","id":4,"mensaje":"No se pudo cambiar la ventana","ok":false})");
    EXPECT_EQ(
        caja_.atender(R"({"tipo":"ventana","accion":"estado"})"),
        R"({"error":"FALLO_WINDOWS","id":null,"mensaje":"No se pudo cambiar la ventana","ok":false})");
    EXPECT_EQ(registro_.contenido(),
              "[2025-01-02 03:04:05] ERROR No se pudo cambiar la ventana: the event loop is no "
              "longer running\n"
              "[2025-01-02 03:04:05] ERROR No se pudo cambiar la ventana: the event loop is no "
              "longer running\n");
}

TEST(MensajeSinVentana, LaVentanaLaContestaElAgente) {
    // With false passed to the test shell, the shell no longer answers ventana messages, and the
    // agent rejects them as PEDIDO_INVALIDO.
    CajaDePrueba caja(false);
    std::string texto = R"({"tipo":"ventana","accion":"estado","id":2})";
    EXPECT_EQ(caja.atender(texto), caja.agente(texto));
    EXPECT_NE(caja.atender(texto).find("PEDIDO_INVALIDO"), std::string::npos);
}

TEST_F(Mensaje, EsperarCambiosContestaEnseguidaSiNoHayQueEsperar) {
    // With the counter at 4, visto must be a non-negative integer, so a string, -1, 4.0 or a
    // missing visto is rejected. Only visto equal to the count waits; null, 3 and 5 get the
    // current count back at once.
    caja_.cambios().contador = 4;
    comprobar({
        {R"({"tipo":"esperar_cambios"})", invalido("null")},
        {R"({"tipo":"esperar_cambios","visto":"4","id":1})", invalido("1")},
        {R"({"tipo":"esperar_cambios","visto":-1})", invalido("null")},
        {R"({"tipo":"esperar_cambios","visto":4.0})", invalido("null")},
        {R"({"tipo":"esperar_cambios","visto":null,"id":1})", R"({"cambios":4,"id":1,"ok":true})"},
        {R"({"tipo":"esperar_cambios","visto":3})", R"({"cambios":4,"id":null,"ok":true})"},
        {R"({"tipo":"esperar_cambios","visto":5})", R"({"cambios":4,"id":null,"ok":true})"},
    });
}

TEST_F(Mensaje, EsperarCambiosDespiertaConElSiguienteCambio) {
    // Runs on its own thread because the call blocks. Silence for 300 ms shows it is waiting, and
    // one increment then wakes it with cambios 1 and id "p".
    auto respuesta = std::async(std::launch::async, [&] {
        return caja_.atender(R"({"tipo":"esperar_cambios","visto":0,"id":"p"})");
    });
    EXPECT_EQ(respuesta.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    caja_.cambios().contador.fetch_add(1);
    EXPECT_EQ(respuesta.get(), R"({"cambios":1,"id":"p","ok":true})");
}

TEST(EsperarCambios, SinCambiosContestaALos25SegundosEnPasosDeUnCuarto) {
    impresora::Cambios cambios;
    cambios.contador = 9;
    // The fake clock starts at zero, and each sleep records its step and advances time by the step
    // plus 1 ms, so nothing really waits.
    auto ahora = std::chrono::steady_clock::time_point{};
    std::vector<std::chrono::steady_clock::duration> pasos;
    RelojDeEspera reloj{
        .ahora = [&] { return ahora; },
        .dormir =
            [&](std::chrono::steady_clock::duration cuanto) {
                pasos.push_back(cuanto);
                ahora += cuanto + std::chrono::milliseconds(1);
            },
    };
    // visto equals the counter 9, so the call waits until its 25-second limit and answers with the
    // unchanged count.
    EXPECT_EQ(atender_esperar_cambios(nlohmann::json{{"visto", 9u}}, cambios, reloj),
              R"({"cambios":9,"id":null,"ok":true})");
    ASSERT_FALSE(pasos.empty());
    for (auto paso : pasos) {
        // Each step must be positive and at most a quarter of a second.
        EXPECT_LE(paso, std::chrono::milliseconds(250));
        EXPECT_GT(paso, std::chrono::steady_clock::duration::zero());
    }
    // Elapsed fake time must be at least 25 s and under 25.3 s. About 100 quarter-second steps add
    // roughly 100 ms of extra millisecond ticks, which still fits.
    EXPECT_GE(ahora - std::chrono::steady_clock::time_point{}, std::chrono::seconds(25));
    EXPECT_LT(ahora - std::chrono::steady_clock::time_point{}, std::chrono::milliseconds(25'300));
}

TEST(CampoZoom, CreaElMiembroEnUnObjetoOEnNulo) {
    nlohmann::json nulo;
    // On a null json, campo_zoom turns it into an object holding zoom. On an object without zoom,
    // it returns a member that stays null until assigned.
    campo_zoom(nulo) = 1.5;
    EXPECT_EQ(nulo.dump(), R"({"zoom":1.5})");
    nlohmann::json respuesta{{"ok", true}};
    EXPECT_TRUE(campo_zoom(respuesta).is_null());
}

}  // namespace

}  // namespace caja
