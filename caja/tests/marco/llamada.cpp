/*
 * Tests Llamada, a page's command call that carries a command name, a label, an origin, JSON
 * arguments and a callback for its single answer. It also tests the bridge functions around it:
 * despachar_llamada asks the permission hook before the handler, error_de_permiso builds the
 * refusal text, and es_direccion_local checks for the shell's own origin. Recogida gathers
 * whatever answers reach the callback.
 */
#include "caja/src/marco/llamada.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "caja/src/marco/puente.hpp"

namespace caja::marco {

namespace {

// The callback captures this, so a Recogida must outlive every call built with it, including the
// rejection a dropped call sends from its destructor.
struct Recogida {
    std::vector<Respuesta> respuestas;
    EntregaDeRespuesta entrega() {
        return [this](Respuesta respuesta) { respuestas.push_back(std::move(respuesta)); };
    }
};

// Builds a call labelled "caja" from an https page, with pagina_local left at its default.
Llamada llamada_con(std::string argumentos, Recogida& recogida, std::string comando = "mensaje") {
    return Llamada(std::move(comando), "caja", OrigenDeLlamada{.url = "https://pos.example.com/"},
                   std::move(argumentos), recogida.entrega());
}

TEST(Llamada, ElArgumentoDeTextoSeLeeOSeRechazaConElErrorDeArgumentos) {
    struct Caso {
        const char* argumentos;
        std::expected<std::string, std::string> esperado;
    };
    // Every argument error starts with this prefix, which names both the argument and the command.
    const std::string prefijo = "invalid args `texto` for command `mensaje`: ";
    // A string value comes back unchanged, even when it holds JSON of its own. Extra fields are
    // ignored. Each wrong type is named in the message, including arguments that are not an object
    // at all.
    const Caso casos[] = {
        {R"({"texto":"{\"tipo\":\"hola\"}"})", R"({"tipo":"hola"})"},
        {R"({"texto":"","otro":1})", ""},
        {R"({})", std::unexpected(prefijo + "missing field `texto`")},
        {R"({"texto":5})",
         std::unexpected(prefijo + "invalid type: integer `5`, expected a string")},
        {R"({"texto":-2})",
         std::unexpected(prefijo + "invalid type: integer `-2`, expected a string")},
        {R"({"texto":1.5})",
         std::unexpected(prefijo + "invalid type: floating point `1.5`, expected a string")},
        {R"({"texto":true})",
         std::unexpected(prefijo + "invalid type: boolean `true`, expected a string")},
        {R"({"texto":null})", std::unexpected(prefijo + "invalid type: null, expected a string")},
        {R"({"texto":["a"]})",
         std::unexpected(prefijo + "invalid type: sequence, expected a string")},
        {R"({"texto":{}})", std::unexpected(prefijo + "invalid type: map, expected a string")},
        {R"("texto")", std::unexpected(prefijo + "invalid type: string \"texto\", expected a map")},
        {R"(null)", std::unexpected(prefijo + "invalid type: null, expected a map")},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.argumentos);
        Recogida recogida;
        Llamada llamada = llamada_con(caso.argumentos, recogida);
        EXPECT_EQ(llamada.argumento_de_texto("texto"), caso.esperado);
        // Each call is answered before it goes out of scope; a dropped call with no answer would
        // be rejected instead, as a later test shows.
        llamada.resolver("fin");
    }
}

TEST(Llamada, SoloCuentaLaPrimeraRespuestaDeCualquierCopia) {
    Recogida recogida;
    Llamada llamada = llamada_con("{}", recogida);
    // The copy shares one answer with the original. Whichever copy answers first wins, and later
    // resolver or rechazar calls on any copy return false and deliver nothing.
    Llamada copia = llamada;
    EXPECT_TRUE(copia.resolver("primera"));
    EXPECT_FALSE(llamada.rechazar("segunda"));
    EXPECT_FALSE(copia.resolver("tercera"));
    ASSERT_EQ(recogida.respuestas.size(), 1u);
    EXPECT_TRUE(recogida.respuestas[0].ok);
    EXPECT_EQ(recogida.respuestas[0].valor, "primera");
}

TEST(Llamada, LaLlamadaSoltadaSinRespuestaSeRechaza) {
    Recogida recogida;
    {
        // Two copies are dropped unanswered, yet only one rejection arrives, and it names the
        // command.
        Llamada llamada = llamada_con("{}", recogida, "esperar");
        Llamada copia = llamada;
    }
    ASSERT_EQ(recogida.respuestas.size(), 1u);
    EXPECT_FALSE(recogida.respuestas[0].ok);
    EXPECT_EQ(recogida.respuestas[0].error, "command `esperar` ended without an answer");
}

// The permission hook sees the command exactly as the page sent it, with its case kept, along with
// the label and the origin. A refused call never reaches the handler.
TEST(Puente, ElPermisoDecideAntesDelManejadorConLoQueLaPaginaDio) {
    struct Visto {
        std::string comando, etiqueta, url;
        bool local;
    };
    std::optional<Visto> visto;
    int atendidas = 0;
    Contexto contexto{.permiso = [&](std::string_view comando, std::string_view etiqueta,
                                     const OrigenDeLlamada& origen) {
        visto = Visto{std::string(comando), std::string(etiqueta), origen.url, origen.pagina_local};
        // Only the exact lowercase "mensaje" passes, so "MENSAJE" is refused.
        return comando == "mensaje";
    }};
    ManejadorDeComandos manejador = [&](Llamada llamada) {
        ++atendidas;
        llamada.resolver("atendida");
    };

    Recogida negada;
    // The origin is built positionally: pagina_local comes first, then the url, as the checks
    // below read back.
    despachar_llamada(contexto, manejador,
                      Llamada("MENSAJE", "otra", OrigenDeLlamada{true, "vorbel://localhost/"}, "{}",
                              negada.entrega()));
    ASSERT_TRUE(visto);
    EXPECT_EQ(visto->comando, "MENSAJE");
    EXPECT_EQ(visto->etiqueta, "otra");
    EXPECT_EQ(visto->url, "vorbel://localhost/");
    EXPECT_TRUE(visto->local);
    EXPECT_EQ(atendidas, 0);
    ASSERT_EQ(negada.respuestas.size(), 1u);
    // The refusal is sent as the call's own answer, naming the command.
    EXPECT_EQ(negada.respuestas[0].error, "command `MENSAJE` not allowed");

    Recogida permitida;
    despachar_llamada(contexto, manejador, llamada_con("{}", permitida));
    EXPECT_EQ(atendidas, 1);
    ASSERT_EQ(permitida.respuestas.size(), 1u);
    EXPECT_EQ(permitida.respuestas[0].valor, "atendida");
}

TEST(Puente, ElRechazoNombraElComandoYSoloElPrincipioDeUnoLargo) {
    // The cutoff is 256: a name of exactly 256 characters is shown whole, and one more character
    // cuts it and adds an ellipsis.
    const std::string largo(256, 'x');
    std::string acentos;
    // "ñ" takes two bytes in UTF-8, so acentos is 512 bytes. It is still kept whole with an
    // ellipsis after it, so the cut counts characters, not bytes.
    for (int i = 0; i < 256; ++i) {
        acentos += "ñ";
    }
    EXPECT_EQ(error_de_permiso(largo), "command `" + largo + "` not allowed");
    EXPECT_EQ(error_de_permiso(largo + "y"), "command `" + largo + "…` not allowed");
    EXPECT_EQ(error_de_permiso(acentos + "ñ"), "command `" + acentos + "…` not allowed");
    // A 100 MiB name is cut to the same 256 characters.
    EXPECT_EQ(error_de_permiso(std::string(100 * 1024 * 1024, 'x')),
              "command `" + largo + "…` not allowed");
}

TEST(Puente, LaDireccionLocalEsLaDelOrigenPropioSinMas) {
    EXPECT_EQ(direccion_local("/index.html"), "vorbel://localhost/index.html");
    // These count as local: the vorbel scheme with the host exactly localhost, followed by the
    // end, a path, a query or a fragment.
    for (const char* local : {"vorbel://localhost", "vorbel://localhost/", "vorbel://localhost/a?b",
                              "vorbel://localhost#x"}) {
        EXPECT_TRUE(es_direccion_local(local)) << local;
    }
    // These do not: a host that only starts with localhost, an explicit port, another scheme,
    // another host, or an empty string.
    for (const char* ajena : {"vorbel://localhost.example.com/", "vorbel://localhost:80/",
                              "https://localhost/", "vorbel://otro/", ""}) {
        EXPECT_FALSE(es_direccion_local(ajena)) << ajena;
    }
}

}  // namespace

}  // namespace caja::marco
