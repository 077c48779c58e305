/*
 * Checks how parsed JSON values are described in refusal messages, the fixed message shapes built
 * on those descriptions, and the field conversions that use them. Inputs go through leer_json, so
 * numbers keep the integer or floating class the reader gave them. Whole strings are compared, so
 * any change of wording, quoting or number format shows up here.
 */
#include "comun/json/descripcion.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "comun/json/conversion.hpp"
#include "comun/json/lector.hpp"

namespace {

using namespace comun::json;
using nlohmann::json;

// value() throws when the reader refuses the text, so each input given here must be valid JSON for
// the test to reach its check.
json leido(std::string_view texto) {
    return leer_json(texto).value();
}

TEST(DescripcionJson, NombraCadaClaseDeValor) {
    struct Caso {
        const char* texto;
        const char* descripcion;
    };
    // Integers keep their written digits up to the unsigned 64-bit maximum. A point, an exponent,
    // -0 or one past that maximum makes a float. Each float here is shown with a fraction and no
    // exponent: 1E2 as 100.0, and 1e-7 spelled out in full.
    const Caso casos[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"-1", "integer `-1`"},
        {"70000", "integer `70000`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"48.0", "floating point `48.0`"},
        {"80.0", "floating point `80.0`"},
        {"1E2", "floating point `100.0`"},
        {"-0", "floating point `-0.0`"},
        {"1.5", "floating point `1.5`"},
        {"1e-7", "floating point `0.0000001`"},
        {"1e21", "floating point `1000000000000000000000.0`"},
        {"18446744073709551616", "floating point `18446744073709552000.0`"},
        {R"("48")", R"(string "48")"},
        {R"("")", R"(string "")"},
        {"[1]", "sequence"},
        {"{}", "map"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(describir(leido(caso.texto)), caso.descripcion) << caso.texto;
    }
}

TEST(DescripcionJson, UnTextoSeEscribeConSusEscapesYSusLetras) {
    // The explicit length 13 keeps the embedded NUL and the g after it; the NUL comes out as \0.
    EXPECT_EQ(describir_texto(std::string("a\"b\\c\td\re\nf\0g", 13)),
              R"(string "a\"b\\c\td\re\nf\0g")");
    EXPECT_EQ(describir_texto("\x01\x1b\x7f\xC2\x85\xE2\x80\x8B"),
              R"(string "\u{1}\u{1b}\u{7f}\u{85}\u{200b}")");
    EXPECT_EQ(describir_texto("Ca\xC3\xB1"
                              "a 'x' / \xE2\x82\xAC \xF0\x9F\x98\x80"),
              "string \"Ca\xC3\xB1"
              "a 'x' / \xE2\x82\xAC \xF0\x9F\x98\x80\"");
}

TEST(DescripcionJson, FormasDeLosRechazos) {
    EXPECT_EQ(tipo_invalido("null", "a string"), "invalid type: null, expected a string");
    EXPECT_EQ(valor_invalido("integer `4`", "variant index 0 <= i < 4"),
              "invalid value: integer `4`, expected variant index 0 <= i < 4");
    EXPECT_EQ(longitud_invalida(6, "fewer elements in array"),
              "invalid length 6, expected fewer elements in array");
    EXPECT_EQ(campo_ausente("tipo"), "missing field `tipo`");
    EXPECT_EQ(campo_repetido("token"), "duplicate field `token`");
    EXPECT_EQ(variante_desconocida("", una_de({"hola", "impresoras", "imprimir", "sala"})),
              "unknown variant ``, expected one of `hola`, `impresoras`, `imprimir`, `sala`");
}

TEST(ConversionJson, CadaCampoAceptaSuClaseYRechazaLasDemas) {
    // An integer outside 0..65535 is an invalid value, while a float (even 80.0 or -0) or a string
    // is an invalid type. A signed int64 built directly is accepted like an unsigned one that was
    // read.
    EXPECT_EQ(a_u16(leido("0")), 0);
    EXPECT_EQ(a_u16(leido("65535")), 65535);
    EXPECT_EQ(a_u16(json(std::int64_t{80})), 80);
    EXPECT_EQ(a_u16(leido("65536")).error(), "invalid value: integer `65536`, expected u16");
    EXPECT_EQ(a_u16(leido("-1")).error(), "invalid value: integer `-1`, expected u16");
    EXPECT_EQ(a_u16(leido("80.0")).error(), "invalid type: floating point `80.0`, expected u16");
    EXPECT_EQ(a_u16(leido("-0")).error(), "invalid type: floating point `-0.0`, expected u16");
    EXPECT_EQ(a_u16(leido(R"("48")")).error(), R"(invalid type: string "48", expected u16)");

    EXPECT_EQ(a_texto(leido(R"("x")")), "x");
    EXPECT_EQ(a_texto(leido("null")).error(), "invalid type: null, expected a string");

    EXPECT_EQ(a_booleano(leido("false")), false);
    EXPECT_EQ(a_booleano(leido("1")).error(), "invalid type: integer `1`, expected a boolean");

    // Duplicates and empty strings stay in order; the first element of the wrong class refuses the
    // whole list with that element's own message.
    EXPECT_EQ(a_lista_de_textos(leido(R"(["a","","a"])")),
              (std::vector<std::string>{"a", "", "a"}));
    EXPECT_EQ(a_lista_de_textos(leido(R"(["a",1])")).error(),
              "invalid type: integer `1`, expected a string");
    EXPECT_EQ(a_lista_de_textos(leido(R"({"a":"b"})")).error(),
              "invalid type: map, expected a sequence");
}

}  // namespace
