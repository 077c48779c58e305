/*
 * Checks how leer_pedido turns a parsed JSON value into a Pedido. It covers the object form, keyed
 * by a "tipo" tag and, for room requests, an "accion" tag. It also covers the array form, whose
 * first elements are those tags followed by the fields in order. Each table case goes from text
 * through comun::json::leer_json to leer_pedido, and is compared either with a Pedido built by the
 * small helpers below or with the exact text of the first fault found. A last test checks that the
 * ticket bytes leave the moved JSON value without being copied.
 */
#include "impresora/src/pedido.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comun/json/lector.hpp"

namespace impresora {
namespace {

// Parses the text first, so only leer_pedido's own errors reach the cases. Text that is not JSON
// is reported through ADD_FAILURE, which fails the test even though the returned error says
// nothing.
std::expected<Pedido, std::string> leer(std::string_view texto) {
    auto valor = comun::json::leer_json(texto);
    if (!valor) {
        ADD_FAILURE() << "not JSON: " << texto;
        return std::unexpected("");
    }
    // The parsed value is moved in, the same way the last test hands its value over.
    return leer_pedido(std::move(*valor));
}

// Builds the expected print request. Title and preview default to absent, matching requests that
// omit them or send null for them.
Pedido imprimir(std::string impresora, std::string datos, std::optional<std::string> titulo = {},
                std::optional<std::string> vista_previa = {}) {
    return {Pedido::Imprimir{std::move(impresora), std::move(datos), std::move(titulo),
                             std::move(vista_previa)}};
}

// Wraps a room request in the Pedido variant the parser yields for "tipo":"sala".
Pedido de_sala(PedidoDeSala pedido) {
    return {Pedido::DeSala{std::move(pedido)}};
}

// Only the width and the always-send flag vary. The api, room and printer strings are fixed to the
// ones written in the connect cases below.
Pedido conectar(std::uint16_t ancho, bool enviar_siempre) {
    return de_sala(
        {PedidoDeSala::Conectar{{"https://api", "wss://sala", "Caja 1", ancho, enviar_siempre}}});
}

// One accepted input and the Pedido it must produce.
struct Aceptado {
    std::string_view texto;
    Pedido pedido;
};

// Numeric "accion" values map by position: the cases pair 0 with preparar, 1 with conectar, 2 with
// quitar and 3 with estado. In array form, imprimir takes impresora and datos, then an optional
// title and preview, and null stands for an absent one.
TEST(LeerPedido, LeeCadaFormaDeCadaTipo) {
    const std::vector<Aceptado> casos = {
        {R"({"tipo":"hola"})", {Pedido::Hola{}}},
        // Members no variant knows, "id" among them, are passed over whatever they hold.
        {R"({"id":{"a":[1]},"tipo":"hola","zz":null,"datos":5})", {Pedido::Hola{}}},
        {R"({"tipo":"impresoras","accion":"borrar"})", {Pedido::Impresoras{}}},
        {R"(["hola"])", {Pedido::Hola{}}},
        {R"(["impresoras"])", {Pedido::Impresoras{}}},
        // "tipo" may stand anywhere; the parse keeps the last of a repeated key.
        {R"({"datos":"QQ==","impresora":"P","tipo":"imprimir"})", imprimir("P", "QQ==")},
        {R"({"tipo":"sala","tipo":"imprimir","impresora":"P","datos":""})", imprimir("P", "")},
        {R"({"tipo":"imprimir","impresora":"P","datos":"d","titulo":null,"vistaPrevia":""})",
         imprimir("P", "d", std::nullopt, "")},
        {R"({"tipo":"imprimir","impresora":"","datos":"d","titulo":"","vistaPrevia":null})",
         imprimir("", "d", "")},
        {R"({"tipo":"imprimir","impresora":" p ","datos":"d","titulo":"¡Hola!","Titulo":5})",
         imprimir(" p ", "d", "¡Hola!")},
        {R"(["imprimir","P","d"])", imprimir("P", "d")},
        {R"(["imprimir","P","d",null,"v"])", imprimir("P", "d", std::nullopt, "v")},
        {R"(["imprimir","P","d","t"])", imprimir("P", "d", "t")},
        {R"({"tipo":"sala","accion":"preparar","x":[]})", de_sala({PedidoDeSala::Preparar{}})},
        {R"({"tipo":"sala","accion":"quitar","api":5})", de_sala({PedidoDeSala::Quitar{}})},
        {R"({"tipo":"sala","accion":"estado"})", de_sala({PedidoDeSala::Estado{}})},
        {R"({"tipo":"sala","accion":0})", de_sala({PedidoDeSala::Preparar{}})},
        {R"({"tipo":"sala","accion":2})", de_sala({PedidoDeSala::Quitar{}})},
        {R"(["sala",3])", de_sala({PedidoDeSala::Estado{}})},
        {R"(["sala","quitar"])", de_sala({PedidoDeSala::Quitar{}})},
        {R"({"tipo":"sala","accion":1,"api":"https://api","sala":"wss://sala",)"
         R"("impresora":"Caja 1","ancho":48})",
         conectar(48, false)},
        // A nested "destino" is one more unknown key: the fields stand beside "tipo".
        {R"({"tipo":"sala","accion":"conectar","api":"https://api","sala":"wss://sala",)"
         R"("impresora":"Caja 1","ancho":0,"enviarSiempre":true,"destino":{"api":1}})",
         conectar(0, true)},
        {R"({"tipo":"sala","accion":"conectar","api":"https://api","sala":"wss://sala",)"
         R"("impresora":"Caja 1","ancho":65535,"enviarSiempre":false,"id":7})",
         conectar(65535, false)},
        {R"(["sala","conectar","https://api","wss://sala","Caja 1",48])", conectar(48, false)},
        {R"(["sala",1,"https://api","wss://sala","Caja 1",80,true])", conectar(80, true)},
    };
    // ASSERT stops at the first rejected case and prints its error. A case that parses to a
    // different Pedido only fails its EXPECT, and the loop goes on.
    for (const auto& caso : casos) {
        auto leido = leer(caso.texto);
        ASSERT_TRUE(leido.has_value()) << caso.texto << " -> " << leido.error();
        EXPECT_EQ(*leido, caso.pedido) << caso.texto;
    }
}

// One rejected input and the exact text of its error.
struct Rechazado {
    std::string_view texto;
    std::string_view error;
};

// Each case holds the error of the first fault found, so the order of checks matters. For
// imprimir, "impresora":5 with "datos":7 reports 7, because the parsed object yields its keys
// sorted and "datos" comes first; a wrong type is reported before a missing field. Array lengths
// in the errors count only elements after the tags: ["imprimir","P"] has 1 of 4. Widths run 0 to
// 65535, and an index past 3 is an invalid value while a negative one is not an identifier.
TEST(LeerPedido, RechazaConElTextoDeLaPrimeraFalta) {
    const std::vector<Rechazado> casos = {
        // Neither object nor array.
        {R"("hola")", R"(invalid type: string "hola", expected internally tagged enum Pedido)"},
        {R"("a\"b\\c")",
         R"(invalid type: string "a\"b\\c", expected internally tagged enum Pedido)"},
        {"null", "invalid type: null, expected internally tagged enum Pedido"},
        {"true", "invalid type: boolean `true`, expected internally tagged enum Pedido"},
        {"-3", "invalid type: integer `-3`, expected internally tagged enum Pedido"},
        {"1.5", "invalid type: floating point `1.5`, expected internally tagged enum Pedido"},
        // The first tag.
        {"{}", "missing field `tipo`"},
        {"[]", "missing field `tipo`"},
        {R"({"Tipo":"hola","tipo ":"hola"})", "missing field `tipo`"},
        {R"({"tipo":"Hola"})",
         "unknown variant `Hola`, expected one of `hola`, `impresoras`, `imprimir`, `sala`"},
        {R"({"tipo":""})",
         "unknown variant ``, expected one of `hola`, `impresoras`, `imprimir`, `sala`"},
        {R"({"tipo":"a\"b\nñ"})",
         "unknown variant `a\"b\nñ`, expected one of `hola`, `impresoras`, `imprimir`, `sala`"},
        {R"({"tipo":1})", "invalid type: integer `1`, expected variant identifier"},
        {R"([2])", "invalid type: integer `2`, expected variant identifier"},
        {R"({"tipo":null})", "invalid type: null, expected variant identifier"},
        {R"({"tipo":["hola"]})", "invalid type: sequence, expected variant identifier"},
        {R"({"tipo":{}})", "invalid type: map, expected variant identifier"},
        {R"({"tipo":"hola","tipo":"x"})",
         "unknown variant `x`, expected one of `hola`, `impresoras`, `imprimir`, `sala`"},
        // An array form must end where its variant does.
        {R"(["hola",1])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["impresoras",null,null])", "invalid length 2, expected 0 elements in sequence"},
        {R"(["sala","estado",{}])", "invalid length 1, expected 0 elements in sequence"},
        // Imprimir: member values in key order, then the required fields.
        {R"({"tipo":"imprimir","datos":"d"})", "missing field `impresora`"},
        {R"({"tipo":"imprimir","impresora":"P"})", "missing field `datos`"},
        {R"({"tipo":"imprimir","impresora":5})", "invalid type: integer `5`, expected a string"},
        {R"({"tipo":"imprimir","impresora":5,"datos":7})",
         "invalid type: integer `7`, expected a string"},
        {R"({"tipo":"imprimir","impresora":"P","datos":null})",
         "invalid type: null, expected a string"},
        {R"({"tipo":"imprimir","impresora":"P","datos":"d","titulo":1.0})",
         "invalid type: floating point `1.0`, expected a string"},
        {R"({"tipo":"imprimir","vistaPrevia":false})",
         "invalid type: boolean `false`, expected a string"},
        {R"(["imprimir"])",
         "invalid length 0, expected struct variant Pedido::Imprimir with 4 elements"},
        {R"(["imprimir","P"])",
         "invalid length 1, expected struct variant Pedido::Imprimir with 4 elements"},
        {R"(["imprimir",1])", "invalid type: integer `1`, expected a string"},
        {R"(["imprimir","P","d",null,[]])", "invalid type: sequence, expected a string"},
        {R"(["imprimir","P","d",null,null,1])",
         "invalid length 5, expected 4 elements in sequence"},
        // The second tag.
        {R"({"tipo":"sala"})", "missing field `accion`"},
        {R"(["sala"])", "missing field `accion`"},
        {R"({"tipo":"sala","accion":"borrar"})",
         "unknown variant `borrar`, expected one of `preparar`, `conectar`, `quitar`, `estado`"},
        {R"({"tipo":"sala","accion":4})",
         "invalid value: integer `4`, expected variant index 0 <= i < 4"},
        {R"(["sala",18446744073709551615])",
         "invalid value: integer `18446744073709551615`, expected variant index 0 <= i < 4"},
        {R"({"tipo":"sala","accion":-1})",
         "invalid type: integer `-1`, expected variant identifier"},
        {R"({"tipo":"sala","accion":1.0})",
         "invalid type: floating point `1.0`, expected variant identifier"},
        {R"({"tipo":"sala","accion":true})",
         "invalid type: boolean `true`, expected variant identifier"},
        {R"({"tipo":"sala","accion":null})", "invalid type: null, expected variant identifier"},
        // Destino.
        {R"({"tipo":"sala","accion":"conectar"})", "missing field `api`"},
        {R"({"tipo":"sala","accion":"conectar","api":"a"})", "missing field `sala`"},
        {R"({"tipo":"sala","accion":"conectar","api":"a","sala":"s"})",
         "missing field `impresora`"},
        {R"({"tipo":"sala","accion":"conectar","api":"a","sala":"s","impresora":"i"})",
         "missing field `ancho`"},
        {R"({"tipo":"sala","accion":"conectar","ancho":-1})",
         "invalid value: integer `-1`, expected u16"},
        {R"({"tipo":"sala","accion":"conectar","ancho":65536})",
         "invalid value: integer `65536`, expected u16"},
        {R"({"tipo":"sala","accion":"conectar","ancho":48.0})",
         "invalid type: floating point `48.0`, expected u16"},
        {R"({"tipo":"sala","accion":"conectar","ancho":"48"})",
         R"(invalid type: string "48", expected u16)"},
        {R"({"tipo":"sala","accion":"conectar","ancho":null})", "invalid type: null, expected u16"},
        {R"({"tipo":"sala","accion":"conectar","api":null})",
         "invalid type: null, expected a string"},
        {R"({"tipo":"sala","accion":"conectar","enviarSiempre":null})",
         "invalid type: null, expected a boolean"},
        {R"({"tipo":"sala","accion":"conectar","enviarSiempre":1})",
         "invalid type: integer `1`, expected a boolean"},
        {R"(["sala","conectar"])", "invalid length 0, expected struct Destino with 5 elements"},
        {R"(["sala","conectar","a","s"])",
         "invalid length 2, expected struct Destino with 5 elements"},
        {R"(["sala","conectar","a","s","i"])",
         "invalid length 3, expected struct Destino with 5 elements"},
        {R"(["sala","conectar","a","s","i",48,null])", "invalid type: null, expected a boolean"},
        {R"(["sala","conectar","a","s","i",48,true,1])",
         "invalid length 6, expected 5 elements in sequence"},
    };
    // Every case must fail, and with exactly its listed text, not just any error.
    for (const auto& caso : casos) {
        auto leido = leer(caso.texto);
        ASSERT_FALSE(leido.has_value()) << caso.texto;
        EXPECT_EQ(leido.error(), caso.error) << caso.texto;
    }
}

// A 1 MiB string is far too long for any inline buffer, so its heap bytes have one address that
// can be compared after the move.
TEST(LeerPedido, ElTicketSaleDelValorSinCopiarse) {
    std::string datos(1 << 20, 'A');
    nlohmann::json valor = {{"tipo", "imprimir"}, {"impresora", "P"}, {"datos", datos}};
    // The address is taken before the value is moved into leer_pedido.
    const char* bytes = valor["datos"].get_ref<const std::string&>().data();
    auto leido = leer_pedido(std::move(valor));
    ASSERT_TRUE(leido.has_value());
    // std::get throws if the parse gave another variant, which fails the test.
    const auto& pedido = std::get<Pedido::Imprimir>(leido->tipo);
    EXPECT_EQ(pedido.datos, datos);
    // Same address as in the JSON value: the ticket's storage moved into the Pedido instead of
    // being copied.
    EXPECT_EQ(pedido.datos.data(), bytes);
}

}  // namespace
}  // namespace impresora
