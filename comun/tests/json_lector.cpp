/*
 * Checks the JSON reader, both on refusals and on the values it builds. Each refusal carries a
 * fixed message plus the line and column where reading stopped. A newline starts a new line at
 * column 0, and each byte consumed on that line adds one. Accepted values keep integers and floats
 * apart, keep one entry per object key, and decode string escapes into UTF-8.
 */
#include "comun/json/lector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using comun::json::ErrorDeLectura;
using comun::json::leer_json;
using nlohmann::json;

// One expected refusal: the exact message, the 1-based line, and the count of bytes consumed on
// that line (0 before any).
struct Rechazo {
    std::string texto;
    std::string mensaje;
    std::size_t linea;
    std::size_t columna;
};

// Every syntax refusal with the place where the reader stops.
const Rechazo rechazos[] = {
    {"", "EOF while parsing a value", 1, 0},
    {"  \n ", "EOF while parsing a value", 2, 1},
    {"\xEF\xBB\xBF{}", "expected value", 1, 1},
    {"x", "expected value", 1, 1},
    {"{\n  \"a\": x\n}", "expected value", 2, 8},
    {"{}x", "trailing characters", 1, 3},
    {"{} {}", "trailing characters", 1, 4},
    {"[1,2", "EOF while parsing a list", 1, 4},
    {"[1,2,", "EOF while parsing a value", 1, 5},
    {"{\"a\":1", "EOF while parsing an object", 1, 6},
    {"{\"a\"", "EOF while parsing an object", 1, 4},
    {"{\"a\":", "EOF while parsing a value", 1, 5},
    {"{\"a\":1,", "EOF while parsing a value", 1, 7},
    {"\"abc", "EOF while parsing a string", 1, 4},
    {"tru", "EOF while parsing a value", 1, 3},
    {"trux", "expected ident", 1, 4},
    {"[nul]", "expected ident", 1, 5},
    {"False", "expected value", 1, 1},
    {"{\"a\" 1}", "expected `:`", 1, 6},
    {"[1 2]", "expected `,` or `]`", 1, 4},
    {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
    {"{1:2}", "key must be a string", 1, 2},
    {"{,}", "key must be a string", 1, 2},
    {"01", "invalid number", 1, 2},
    {"-", "EOF while parsing a value", 1, 1},
    {"-x", "invalid number", 1, 2},
    {"[-]", "invalid number", 1, 3},
    {"1.", "EOF while parsing a value", 1, 2},
    {"[1.]", "invalid number", 1, 4},
    {"1e", "EOF while parsing a value", 1, 2},
    {"1e+", "EOF while parsing a value", 1, 3},
    {"[1ex]", "invalid number", 1, 4},
    {"+1", "expected value", 1, 1},
    {".5", "expected value", 1, 1},
    {"1e400", "number out of range", 1, 5},
    {"[-1.5e309]", "number out of range", 1, 9},
    {"1e99999999999", "number out of range", 1, 12},
    {"\"\\x\"", "invalid escape", 1, 3},
    {"\"\\u12G4\"", "invalid escape", 1, 6},
    {"\"\\u12\"", "EOF while parsing a string", 1, 6},
    {"\"\\", "EOF while parsing a string", 1, 2},
    {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
    {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 2, 0},
    {"\"\\uDC00\"", "lone leading surrogate in hex escape", 1, 7},
    {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
    {"\"\\uD800\"", "unexpected end of hex escape", 1, 8},
    {"\"\\uD800\\n\"", "unexpected end of hex escape", 1, 9},
    {"\"\\uD800", "EOF while parsing a string", 1, 7},
    {"\"a\xFF\"", "invalid unicode code point", 1, 3},
    {"\"\xC3(\"", "invalid unicode code point", 1, 2},
    {"[1,]", "trailing comma", 1, 4},
    {"{\"a\":1 , }", "trailing comma", 1, 10},
    {"[1]]", "trailing characters", 1, 4},
};

// From the table: a byte-order mark is not skipped and stops at column 1. "[1,2" ends while in a
// list, but "[1,2," ends while expecting a value, because the comma already promised one. A
// trailing comma gets its own message at the closing bracket.
TEST(LectorJson, CadaRechazoDiceSuMensajeYDondeSeDetuvo) {
    for (const auto& caso : rechazos) {
        const auto valor = leer_json(caso.texto);
        ASSERT_FALSE(valor.has_value()) << caso.texto;
        // ErrorDeLectura compares the message, line and column together, so a right message at the
        // wrong place still fails.
        EXPECT_EQ(valor.error(), (ErrorDeLectura{caso.mensaje, caso.linea, caso.columna}))
            << caso.texto << " -> " << valor.error().texto();
    }
}

// texto() joins the message and the place as " at line L column C", taken from the same fields.
TEST(LectorJson, ElTextoDelRechazoLlevaLineaYColumna) {
    EXPECT_EQ(leer_json("").error().texto(), "EOF while parsing a value at line 1 column 0");
    EXPECT_EQ(leer_json("{\n}\n,").error().texto(), "trailing characters at line 3 column 1");
}

// The nesting budget allows 127 open levels. In excesivo the object is level 1, so the 127th
// bracket is level 128. It is refused at its own column: 5 bytes for {"a": plus 127 brackets gives
// 132, written as 6 + 126. An unclosed run of brackets stops the same way at column 128.
TEST(LectorJson, CientoVeintisieteNivelesSeLeenYElSiguienteNo) {
    const std::string permitido = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(leer_json(permitido).has_value());

    // The top-level object and 127 arrays inside one member: the 128th level is refused on its
    // opening bracket.
    const std::string excesivo = "{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}";
    EXPECT_EQ(leer_json(excesivo).error(),
              (ErrorDeLectura{"recursion limit exceeded", 1, 6 + 126}));
    EXPECT_EQ(leer_json(std::string(100000, '[')).error(),
              (ErrorDeLectura{"recursion limit exceeded", 1, 128}));
}

// A repeated key keeps its last value. Keys are ordered by byte value, so uppercase sorts before
// lowercase: B, a, b, and Z before z.
TEST(LectorJson, LosObjetosGuardanCadaClaveUnaVezEnOrdenDeBytes) {
    const auto valor = leer_json(R"({"b":1,"a":{"z":0,"Z":0},"B":3,"b":[true,false,null]})");
    ASSERT_TRUE(valor.has_value());
    std::string claves;
    for (const auto& [clave, _] : valor->items()) {
        claves += clave + ",";
    }
    EXPECT_EQ(claves, "B,a,b,");
    EXPECT_EQ((*valor)["b"], json::parse("[true,false,null]"));
    EXPECT_EQ((*valor)["a"].begin().key(), "Z");
}

// Non-negative integers are stored as unsigned and negative ones as signed, each within its 64-bit
// range. One step beyond either range, or any point or exponent, gives a double. Underflow, and
// huge exponents on zero, give zero rather than a refusal. A minus sign keeps negative zero.
TEST(LectorJson, LosNumerosGuardanSuClase) {
    const auto leer = [](const char* texto) { return leer_json(texto).value(); };
    EXPECT_TRUE(leer("0").is_number_unsigned());
    EXPECT_EQ(leer("18446744073709551615").get<std::uint64_t>(),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(leer("-1").is_number_integer() && !leer("-1").is_number_unsigned());
    EXPECT_EQ(leer("-9223372036854775808").get<std::int64_t>(),
              std::numeric_limits<std::int64_t>::min());

    struct Flotante {
        const char* texto;
        double valor;
    };
    const Flotante flotantes[] = {
        {"18446744073709551616", 18446744073709551616.0},
        {"-9223372036854775809", -9223372036854775809.0},
        {"1E2", 100.0},
        {"1.5", 1.5},
        {"-0.25e-1", -0.025},
        {"0.1", 0.1},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"4e-324", std::numeric_limits<double>::denorm_min()},
        {"1e-400", 0.0},
        {"0e99999999999", 0.0},
        {"1e-99999999999", 0.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const auto& caso : flotantes) {
        const auto valor = leer(caso.texto);
        ASSERT_TRUE(valor.is_number_float()) << caso.texto;
        EXPECT_EQ(valor.get<double>(), caso.valor) << caso.texto;
    }
    for (const char* cero_negativo : {"-0", "-0.0", "-0e5", "-1e-400"}) {
        const auto valor = leer(cero_negativo);
        ASSERT_TRUE(valor.is_number_float()) << cero_negativo;
        EXPECT_TRUE(std::signbit(valor.get<double>())) << cero_negativo;
    }
}

TEST(LectorJson, LasCadenasDecodificanSusEscapes) {
    using namespace std::string_literals;
    struct Caso {
        const char* texto;
        std::string cadena;
    };
    const Caso casos[] = {
        {R"("")", ""},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u00e9\u00C9")", "\xC3\xA9\xC3\x89"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("a\u0000b")", "a\0b"s},
        {"\"se\xC3\xB1or \xE2\x82\xAC \xF0\x9F\x98\x80\"",
         "se\xC3\xB1or \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {" \t\r\n\"x\" \t\r\n", "x"},
    };
    for (const auto& caso : casos) {
        const auto valor = leer_json(caso.texto);
        ASSERT_TRUE(valor.has_value()) << caso.texto;
        EXPECT_EQ(valor->get<std::string>(), caso.cadena) << caso.texto;
    }
}

// A one-megabyte string with no escapes must arrive unchanged.
TEST(LectorJson, UnaCadenaLargaSinEscapesLlegaEntera) {
    std::string datos(1 << 20, 'A');
    for (std::size_t i = 0; i < datos.size(); i += 7) {
        datos[i] = static_cast<char>('a' + i % 26);
    }
    const auto valor = leer_json(R"({"datos":")" + datos + R"(","tipo":"imprimir"})");
    ASSERT_TRUE(valor.has_value());
    EXPECT_EQ((*valor)["datos"].get<std::string>(), datos);

    // A control character far inside is still found, at its place.
    datos[700001] = '\x01';
    // The control byte at index 700001 is reported at column 700003: the opening quote adds one,
    // and the column counts the offending byte itself.
    EXPECT_EQ(leer_json("\"" + datos + "\"").error().columna, 700003u);
}

}  // namespace
