/*
 * Tests leer_guardado, which parses a saved pairing of an optional token and an optional Destino
 * from JSON text. It also checks the round trip through texto_de_sala and how cargar_guardado
 * loads a file. Accepted forms include objects, positional arrays, null fields, unknown keys at
 * any depth and string escapes. A rejected text reports its first error in text order, with line
 * and column. cargar_guardado gives an empty Guardado on any failure, logs only parse errors, and
 * leaves the file as it was.
 */
#include "impresora/src/guardado.hpp"

#include <gtest/gtest.h>

#include <string>

#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/registro.hpp"
#include "impresora/src/sala/sala.hpp"

namespace {

using impresora::Destino;
using impresora::Guardado;

// All five fields set. DESTINO_JSON spells the same record with its keys in positional order: api,
// sala, impresora, ancho, enviarSiempre.
const Destino DESTINO{.api = "https://api.pos.example.com",
                      .sala = "wss://salas.relevo.example.com",
                      .impresora = "Caja 1",
                      .ancho = 48,
                      .enviarSiempre = true};
const std::string DESTINO_JSON =
    R"({"api":"https://api.pos.example.com","sala":"wss://salas.relevo.example.com","impresora":"Caja 1","ancho":48,"enviarSiempre":true})";

// enviarSiempre may be left out and then reads as false, which the cases without it expect.
Destino sin_enviar_siempre(Destino destino) {
    destino.enviarSiempre = false;
    return destino;
}

// Alternates an object holding key k with a bare array. For example, anidado(2) gives {"k":[ then
// [ then ] then ]}, which is {"k":[[]]}.
std::string anidado(int niveles) {
    std::string texto;
    for (int i = 0; i < niveles; ++i) {
        texto += i % 2 == 0 ? R"({"k":[)" : "[";
    }
    for (int i = niveles - 1; i >= 0; --i) {
        texto += i % 2 == 0 ? "]}" : "]";
    }
    return texto;
}

// Each case must parse; the first one that fails stops the test and prints the parser's message.
TEST(LeerGuardado, FormasAceptadas) {
    struct Caso {
        std::string texto;
        Guardado guardado;
    };
    const Caso casos[] = {
        {R"({"token":"abc","destino":)" + DESTINO_JSON + "}", {"abc", DESTINO}},
        {R"({"token":null,"destino":null})", {}},
        {"{}", {}},
        {"[]", {}},
        {" \t\r\n{ \"token\" : \"t\" }\n", {"t", std::nullopt}},
        {R"({"destino":)" + DESTINO_JSON + "}", {std::nullopt, DESTINO}},
        {R"(["t"])", {"t", std::nullopt}},
        {R"([null,["https://api.pos.example.com","wss://salas.relevo.example.com","Caja 1",48,true]])",
         {std::nullopt, DESTINO}},
        {R"({"destino":["https://api.pos.example.com","wss://salas.relevo.example.com","Caja 1",48]})",
         {std::nullopt, sin_enviar_siempre(DESTINO)}},
        {R"({"destino":{"ancho":48,"impresora":"Caja 1","sala":"wss://salas.relevo.example.com","api":"https://api.pos.example.com"}})",
         {std::nullopt, sin_enviar_siempre(DESTINO)}},
        {R"({"destino":{"api":"","sala":"","impresora":"","ancho":0,"x":{"api":1}}})",
         {std::nullopt, Destino{.ancho = 0}}},
        {R"({"destino":{"api":"","sala":"","impresora":"","ancho":65535}})",
         {std::nullopt, Destino{.ancho = 65535}}},
        // Other names, a differently capitalised one too, are skipped however deep they nest.
        {R"({"Token":"no","otro":)" + anidado(600) + R"(,"token":"si","destino ":1})",
         {"si", std::nullopt}},
        {R"({"\u0074oken":"t"})", {"t", std::nullopt}},
        {R"({"token":"a\nb\ud83d\ude00\u00f1\/"})", {"a\nb😀ñ/", std::nullopt}},
        {R"({"x":"\ud800","token":"t"})", {"t", std::nullopt}},
    };
    for (const Caso& caso : casos) {
        auto leido = impresora::leer_guardado(caso.texto);
        ASSERT_TRUE(leido.has_value()) << caso.texto << "\n" << leido.error().texto();
        EXPECT_EQ(*leido, caso.guardado) << caso.texto;
    }
}

TEST(LeerGuardado, ElPrimerErrorConSuLugar) {
    struct Caso {
        std::string texto;
        std::string error;
    };
    const Caso casos[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"null", "invalid type: null, expected struct Guardado at line 1 column 4"},
        {R"("t")", R"(invalid type: string "t", expected struct Guardado at line 1 column 3)"},
        {R"({"token":null}{})", "trailing characters at line 1 column 15"},
        {R"({"token":5})", "invalid type: integer `5`, expected a string at line 1 column 10"},
        {"{\n  \"token\": 5\n}",
         "invalid type: integer `5`, expected a string at line 2 column 12"},
        {R"({"token":null,"token":"x"})", "duplicate field `token` at line 1 column 21"},
        {R"({"destino":null,"otro":1,"destino":null})",
         "duplicate field `destino` at line 1 column 34"},
        {R"({"destino":{"api":"a","api":"b"}})", "duplicate field `api` at line 1 column 27"},
        {R"({"destino":{"api":"a","sala":"s","impresora":"p","ancho":1,"enviarSiempre":null}})",
         "invalid type: null, expected a boolean at line 1 column 79"},
        {R"({"destino":{}})", "missing field `api` at line 1 column 13"},
        {R"({"destino":{"api":"a"}})", "missing field `sala` at line 1 column 22"},
        {R"({"destino":{"api":"a","sala":"s","impresora":"p","enviarSiempre":true}})",
         "missing field `ancho` at line 1 column 70"},
        {R"({"destino":{"api":null}})",
         "invalid type: null, expected a string at line 1 column 22"},
        {R"({"destino":["a","s","p"]})",
         "invalid length 3, expected struct Destino with 5 elements at line 1 column 24"},
        {R"({"destino":[]})",
         "invalid length 0, expected struct Destino with 5 elements at line 1 column 13"},
        {R"({"destino":["a","s","p",1,true,2]})", "trailing characters at line 1 column 32"},
        {R"({"destino":["a","s","p",1,true,]})", "trailing comma at line 1 column 32"},
        {R"({"destino":["a","s","p",65536]})",
         "invalid value: integer `65536`, expected u16 at line 1 column 29"},
        {R"({"destino":["a","s","p",-1]})",
         "invalid value: integer `-1`, expected u16 at line 1 column 26"},
        {R"({"destino":{"ancho":80.0}})",
         "invalid type: floating point `80.0`, expected u16 at line 1 column 24"},
        {R"({"destino":{"ancho":"48"}})",
         R"(invalid type: string "48", expected u16 at line 1 column 24)"},
        {R"({"destino":true})",
         "invalid type: boolean `true`, expected struct Destino at line 1 column 15"},
        {R"({"destino":nul})", "expected ident at line 1 column 15"},
        {R"(["t",null,1])", "trailing characters at line 1 column 11"},
        {"{\"token\":\"a\tb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
        {R"({"token":null,})", "trailing comma at line 1 column 15"},
        {R"({"token" null})", "expected `:` at line 1 column 10"},
        {R"({"token":null)", "EOF while parsing an object at line 1 column 13"},
        {R"({"otro":[[[{"a":1,}]]]})", "key must be a string at line 1 column 19"},
        // The first error in text order wins, even over a later duplicate.
        {R"({"token":1,"token":2})",
         "invalid type: integer `1`, expected a string at line 1 column 10"},
    };
    // Each case must fail, and the whole message, place included, must match.
    for (const Caso& caso : casos) {
        auto leido = impresora::leer_guardado(caso.texto);
        ASSERT_FALSE(leido.has_value()) << caso.texto;
        EXPECT_EQ(leido.error().texto(), caso.error) << caso.texto;
    }
}

// What the relay writes, the start-up reads back the same, whatever the texts hold.
TEST(LeerGuardado, IdaYVueltaConElEscritorDeSala) {
    // Every byte from 0x00 to 0x1F, all of which must be escaped inside a JSON string.
    std::string controles;
    for (char c = 0; c < 0x20; ++c) {
        controles.push_back(c);
    }
    // Round-trip cases: an empty record, a token alone, a destination alone, an empty token, and
    // texts with quotes, backslashes, control bytes, DEL and multi-byte characters. ancho is tried
    // at both ends of its range, 0 and 65535.
    const Guardado casos[] = {
        {},
        {"t", std::nullopt},
        {std::nullopt, DESTINO},
        {std::string(43, 'A'), DESTINO},
        {"\"\\" + controles + "\x7f", Destino{.api = "https://a/\"x\"?q=\\",
                                              .sala = "wss://s/" + controles,
                                              .impresora = "Épson «TM-T20» ñandú 🖨",
                                              .ancho = 0}},
        {"", Destino{.impresora = "\\\"", .ancho = 65535, .enviarSiempre = true}},
    };
    for (const Guardado& guardado : casos) {
        // The writer's output must parse back to an equal record, so writer and reader agree on
        // escaping and field names.
        std::string texto = impresora::texto_de_sala(guardado.token, guardado.destino);
        auto leido = impresora::leer_guardado(texto);
        ASSERT_TRUE(leido.has_value()) << texto << "\n" << leido.error().texto();
        EXPECT_EQ(*leido, guardado) << texto;
    }
}

class CargarGuardado : public ::testing::Test {
  protected:
    // The same fixed clock and temporary log as in the config tests, so log lines can be compared
    // exactly.
    void SetUp() override {
        impresora::fijar_reloj_de_registro([] {
            return impresora::HoraLocal{
                .anio = 2025, .mes = 1, .dia = 2, .hora = 3, .minuto = 4, .segundo = 5};
        });
        impresora::instalar_archivo_de_registro(
            *impresora::ArchivoDeRegistro::abrir_para_anexar(carpeta / "registro.log"));
    }
    void TearDown() override {
        impresora::instalar_archivo_de_registro(std::nullopt);
        impresora::fijar_reloj_de_registro(nullptr);
    }
    std::string registro() const { return comun::pruebas::leer_todo(carpeta / "registro.log"); }

    comun::pruebas::CarpetaTemporal carpeta;
};

// A file that parses gives its pairing and logs nothing.
TEST_F(CargarGuardado, UnArchivoBuenoDaElEmparejamiento) {
    comun::pruebas::escribir_todo(carpeta / "sala.json", R"({"token":"t","destino":null})");
    EXPECT_EQ(impresora::cargar_guardado(carpeta / "sala.json"), (Guardado{"t", std::nullopt}));
    EXPECT_EQ(registro(), "");
}

// A missing file and a file holding byte 0xFF, which never occurs in UTF-8, both give an empty
// Guardado without a log line.
TEST_F(CargarGuardado, SinArchivoONoUtf8NadaSeRegistra) {
    EXPECT_EQ(impresora::cargar_guardado(carpeta / "sala.json"), Guardado{});
    comun::pruebas::escribir_todo(carpeta / "sala.json", "{\"token\":\"\xff\"}");
    EXPECT_EQ(impresora::cargar_guardado(carpeta / "sala.json"), Guardado{});
    EXPECT_EQ(registro(), "");
}

// The first object is 28 characters and a space follows, so the second object's brace is the
// trailing character at column 30. An empty file reports EOF at column 0.
TEST_F(CargarGuardado, UnArchivoMaloSeRegistraYQuedaIntacto) {
    auto ruta = carpeta / "sala.json";
    const std::string malo = R"({"token":"t","destino":null} {"token":"otro"})";
    comun::pruebas::escribir_todo(ruta, malo);
    EXPECT_EQ(impresora::cargar_guardado(ruta), Guardado{});
    comun::pruebas::escribir_todo(carpeta / "vacio.json", "");
    EXPECT_EQ(impresora::cargar_guardado(carpeta / "vacio.json"), Guardado{});

    EXPECT_EQ(registro(), "[2025-01-02 03:04:05] ERROR " + ruta.string() +
                              " no se pudo leer: trailing characters at line 1 column 30\n"
                              "[2025-01-02 03:04:05] ERROR " +
                              (carpeta / "vacio.json").string() +
                              " no se pudo leer: EOF while parsing a value at line 1 column 0\n");
    // The bad file is only read, never rewritten or removed.
    EXPECT_EQ(comun::pruebas::leer_todo(ruta), malo);
}

}  // namespace
