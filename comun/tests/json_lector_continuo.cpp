/*
 * Checks the pull reader by building a small record parser on it. leer_registro peeks at the first
 * byte, takes a nesting level with entrar, and consumes the bracket with tomar. It then hands over
 * to leer_objeto or leer_lista, gives the level back with salir, and calls terminar to refuse
 * trailing text. Every refusal, whether from the reader or the record code, is an ErrorDeLectura
 * that carries its place, so the tests compare full texts. Other tests call skipping, the nesting
 * budget and number reading directly.
 */
#include "comun/json/lector_continuo.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "comun/json/descripcion.hpp"

namespace {

using namespace comun::json;

// A small record read straight from the text, the way file readers use the pull reader: an
// object whose members "nombre" (text or null) and "ancho" (u16, required) are read, "activo"
// (boolean) defaults to false and other members are skipped; or an array of the same fields.
struct Registro {
    std::optional<std::string> nombre;
    std::uint16_t ancho = 0;
    bool activo = false;
    bool operator==(const Registro&) const = default;
};

// Moves a successful result into the field's optional and returns true. On failure it copies the
// error out and returns false, so callers can pick among three reader calls in one conditional
// expression.
template <class T>
bool guardar(Resultado<T> leido, std::optional<T>& campo, ErrorDeLectura& error) {
    if (!leido) {
        error = leido.error();
        return false;
    }
    campo = std::move(*leido);
    return true;
}

Resultado<Registro> leer_objeto(LectorContinuo& lector) {
    // The outer optional records whether the member was seen at all, so a second nombre counts as
    // a duplicate even when the first one was null; the inner optional holds the null.
    std::optional<std::optional<std::string>> nombre;
    std::optional<std::uint16_t> ancho;
    std::optional<bool> activo;
    ErrorDeLectura error;
    bool primero = true;
    for (;;) {
        // Gives an error, an empty optional when no member follows, or the next key. For {} the
        // loop ends at once, and the missing ancho is reported at column 2.
        auto clave = lector.siguiente_nombre(primero);
        if (!clave) {
            return std::unexpected(clave.error());
        }
        if (!*clave) {
            break;
        }
        const std::string& n = **clave;
        // Duplicates are looked for only among the three fields that are read; a repeated unknown
        // member is simply skipped again.
        const bool repetido =
            (n == "nombre" && nombre) || (n == "ancho" && ancho) || (n == "activo" && activo);
        if (repetido) {
            // error_de_registro attaches the reader's current place, just after the repeated key.
            // For example, {"ancho":1,"ancho":2} gives column 18.
            return std::unexpected(lector.error_de_registro(campo_repetido(n)));
        }
        // Unknown names are skipped with saltar_valor, including names that differ only in case,
        // such as Nombre. saltar_valor reads the colon itself, so leer_dos_puntos is called only
        // for members that are kept.
        if (n != "nombre" && n != "ancho" && n != "activo") {
            if (auto salto = lector.saltar_valor(); !salto) {
                return std::unexpected(salto.error());
            }
            continue;
        }
        if (auto dos_puntos = lector.leer_dos_puntos(); !dos_puntos) {
            return std::unexpected(dos_puntos.error());
        }
        const bool bien = n == "nombre"  ? guardar(lector.leer_texto_opcional(), nombre, error)
                          : n == "ancho" ? guardar(lector.leer_u16(), ancho, error)
                                         : guardar(lector.leer_booleano(), activo, error);
        if (!bien) {
            return std::unexpected(error);
        }
    }
    // The object is closed before ancho is checked, so a closing error takes precedence over the
    // missing field.
    if (auto cierre = lector.cerrar_objeto(); !cierre) {
        return std::unexpected(cierre.error());
    }
    if (!ancho) {
        return std::unexpected(lector.error_de_registro(campo_ausente("ancho")));
    }
    return Registro{nombre.value_or(std::nullopt), *ancho, activo.value_or(false)};
}

// Reads elements by position: nombre, then ancho, then activo. It stops after three, so
// cerrar_lista refuses a fourth element as trailing characters at that element. Each field is read
// into a fresh optional and merged with value_or, so only the slot for this position changes.
Resultado<Registro> leer_lista(LectorContinuo& lector) {
    Registro registro;
    bool primero = true;
    std::size_t leidos = 0;
    for (; leidos < 3; ++leidos) {
        const auto sigue = lector.siguiente_elemento(primero);
        if (!sigue) {
            return std::unexpected(sigue.error());
        }
        if (!*sigue) {
            break;
        }
        std::optional<std::optional<std::string>> nombre;
        std::optional<std::uint16_t> ancho;
        std::optional<bool> activo;
        ErrorDeLectura error;
        const bool bien = leidos == 0   ? guardar(lector.leer_texto_opcional(), nombre, error)
                          : leidos == 1 ? guardar(lector.leer_u16(), ancho, error)
                                        : guardar(lector.leer_booleano(), activo, error);
        if (!bien) {
            return std::unexpected(error);
        }
        registro.nombre = nombre.value_or(registro.nombre);
        registro.ancho = ancho.value_or(registro.ancho);
        registro.activo = activo.value_or(registro.activo);
    }
    if (auto cierre = lector.cerrar_lista(); !cierre) {
        return std::unexpected(cierre.error());
    }
    // Fewer than two elements is a length error counted from the elements read. For example, ["a"]
    // gives invalid length 1 at column 5, after the closing bracket. A missing activo is allowed
    // and stays false.
    if (leidos < 2) {
        return std::unexpected(
            lector.error_de_registro(longitud_invalida(leidos, "struct Registro with 3 elements")));
    }
    return registro;
}

Resultado<Registro> leer_registro(std::string_view texto) {
    LectorContinuo lector(texto);
    // mirar skips leading whitespace without consuming the next byte. An empty result means the
    // text ended, which is reported as EOF at column 0.
    const auto c = lector.mirar();
    if (!c) {
        return std::unexpected(lector.error_al_mirar(mensaje::FIN_EN_VALOR));
    }
    // Any other first byte is the wrong type. tipo_invalido reads the value to describe it, so
    // null is reported at column 4, and nada fails inside that read with expected ident.
    if (*c != '{' && *c != '[') {
        return std::unexpected(lector.tipo_invalido("struct Registro"));
    }
    // entrar takes one nesting level before the bracket is consumed. salir gives the level back
    // whether or not the record was read, keeping the budget balanced.
    if (auto entrada = lector.entrar(); !entrada) {
        return std::unexpected(entrada.error());
    }
    lector.tomar();
    auto registro = *c == '{' ? leer_objeto(lector) : leer_lista(lector);
    lector.salir();
    if (!registro) {
        return registro;
    }
    // terminar refuses anything but whitespace after the record, for example a second object at
    // column 13.
    if (auto fin = lector.terminar(); !fin) {
        return std::unexpected(fin.error());
    }
    return registro;
}

std::string texto_del_error(std::string_view texto) {
    const auto registro = leer_registro(texto);
    return registro ? "leido" : registro.error().texto();
}

TEST(LectorContinuo, UnRegistroSeLeeDeSusDosFormas) {
    EXPECT_EQ(leer_registro(R"({"ancho":48,"nombre":"caja","activo":true})"),
              (Registro{"caja", 48, true}));
    EXPECT_EQ(leer_registro(R"( {"nombre":null, "ancho":0} )"), (Registro{std::nullopt, 0, false}));
    EXPECT_EQ(leer_registro(R"(["caja",65535])"), (Registro{"caja", 65535, false}));
    EXPECT_EQ(leer_registro(R"([null,1,true])"), (Registro{std::nullopt, 1, true}));
    EXPECT_EQ(leer_registro(R"({"n\u006fmbre":"a\nb\ud83d\ude00","ancho":1})"),
              (Registro{"a\nb\xF0\x9F\x98\x80", 1, false}));
}

// The 200000-deep array under an unknown member is skipped without reaching the 127-level budget,
// and the lone escaped surrogate in a skipped string is not refused.
TEST(LectorContinuo, LosMiembrosDesconocidosSeSaltanACualquierProfundidad) {
    const std::string hondo = std::string(200000, '[') + std::string(200000, ']');
    const std::string texto =
        R"({"Nombre":{"a":[1,-2.5e3,"x\"\uD800",true,null,{}]},"x":)" + hondo + R"(,"ancho":7})";
    EXPECT_EQ(leer_registro(texto), (Registro{std::nullopt, 7, false}));
}

// A bad ancho value is reported after the value, but a sequence is reported at its opening bracket
// (column 9). Inside skipped members, a trailing comma shows up as expected value or key must be a
// string.
TEST(LectorContinuo, LosRechazosDelRegistroLlevanSuPosicion) {
    struct Caso {
        const char* texto;
        const char* error;
    };
    const Caso casos[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"null", "invalid type: null, expected struct Registro at line 1 column 4"},
        {R"("x")", R"(invalid type: string "x", expected struct Registro at line 1 column 3)"},
        {"12", "invalid type: integer `12`, expected struct Registro at line 1 column 2"},
        {"nada", "expected ident at line 1 column 2"},
        {"{}", "missing field `ancho` at line 1 column 2"},
        {R"({"ancho":1,"ancho":2})", "duplicate field `ancho` at line 1 column 18"},
        {R"({"nombre":null,"nombre":"a"})", "duplicate field `nombre` at line 1 column 23"},
        {R"({"ancho":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 14"},
        {R"({"ancho":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 11"},
        {R"({"ancho":80.0})",
         "invalid type: floating point `80.0`, expected u16 at line 1 column 13"},
        {R"({"ancho":"48"})", R"(invalid type: string "48", expected u16 at line 1 column 13)"},
        {R"({"ancho":[]})", "invalid type: sequence, expected u16 at line 1 column 9"},
        {R"({"ancho":null})", "invalid type: null, expected u16 at line 1 column 13"},
        {R"({"ancho":1,"activo":null})",
         "invalid type: null, expected a boolean at line 1 column 24"},
        {R"({"nombre":5})", "invalid type: integer `5`, expected a string at line 1 column 11"},
        {R"({"nombre":nul})", "expected ident at line 1 column 14"},
        {R"({"nombre":"a	b"})",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 13"},
        {R"({"ancho":1,})", "trailing comma at line 1 column 12"},
        {R"({"ancho":1)", "EOF while parsing an object at line 1 column 10"},
        {R"({"ancho" 1})", "expected `:` at line 1 column 10"},
        {R"({"ancho":1 "x":1})", "expected `,` or `}` at line 1 column 12"},
        {R"({ancho:1})", "key must be a string at line 1 column 2"},
        {R"({"x":[1,]})", "expected value at line 1 column 9"},
        {R"({"x":{"a":1,}})", "key must be a string at line 1 column 13"},
        {R"({"x":[[[)", "EOF while parsing a list at line 1 column 8"},
        {R"({"x":01})", "invalid number at line 1 column 7"},
        {R"({"ancho":1} {})", "trailing characters at line 1 column 13"},
        {R"(["a"])",
         "invalid length 1, expected struct Registro with 3 elements at line 1 column 5"},
        {R"([])", "invalid length 0, expected struct Registro with 3 elements at line 1 column 2"},
        {R"(["a",1,true,4])", "trailing characters at line 1 column 13"},
        {R"(["a",1,true,])", "trailing comma at line 1 column 13"},
        {R"(["a",1,])", "trailing comma at line 1 column 8"},
        {R"(["a",1)", "EOF while parsing a list at line 1 column 6"},
        {"{\n\"ancho\":\n  true}", "invalid type: boolean `true`, expected u16 at line 3 column 6"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(texto_del_error(caso.texto), caso.error) << caso.texto;
    }
}

// saltar_valor starts before the colon. It checks the syntax of what it skips, including number
// shape and escapes, but as the passing cases show, not number range or surrogate pairing.
TEST(LectorContinuo, SaltarValorComprueba) {
    struct Caso {
        const char* texto;  // what follows a member name
        const char* error;
    };
    const Caso casos[] = {
        {"", "EOF while parsing an object at line 1 column 0"},
        {"1", "expected `:` at line 1 column 1"},
        {":", "EOF while parsing a value at line 1 column 1"},
        {": x", "expected value at line 1 column 3"},
        {": tRue", "expected ident at line 1 column 4"},
        {": nul", "EOF while parsing a value at line 1 column 5"},
        {": -", "invalid number at line 1 column 3"},
        {": 1.", "invalid number at line 1 column 4"},
        {": 1.e5", "invalid number at line 1 column 5"},
        {": 1e", "invalid number at line 1 column 4"},
        {": \"\\x\"", "invalid escape at line 1 column 5"},
        {": \"\\u12", "EOF while parsing a string at line 1 column 7"},
        {": \"abc", "EOF while parsing a string at line 1 column 6"},
        {": [1 2]", "expected `,` or `]` at line 1 column 6"},
        {": {\"a\" 1}", "expected `:` at line 1 column 8"},
        {": {\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 10"},
        {": {", "EOF while parsing an object at line 1 column 3"},
        {": [,1]", "expected value at line 1 column 4"},
    };
    for (const auto& caso : casos) {
        LectorContinuo lector(caso.texto);
        const auto salto = lector.saltar_valor();
        ASSERT_FALSE(salto.has_value()) << caso.texto;
        EXPECT_EQ(salto.error().texto(), caso.error) << caso.texto;
    }

    // What passes: the reader stands right after the value, whatever it held.
    for (const char* texto :
         {": [1,{\"a\":[]}] ,", ": \"\\uD800 \\/\" ,", ": 1e999999 ,", ": -0.5E-3 ,", ": {} ,"}) {
        LectorContinuo lector(texto);
        ASSERT_TRUE(lector.saltar_valor().has_value()) << texto;
        EXPECT_EQ(lector.mirar(), ',') << texto;
    }
}

// Levels 1 to 127 succeed. The 128th entrar fails at column 128, the bracket that mirar peeked at.
// After one salir, entrar succeeds again, so the failed call did not hold a level.
TEST(LectorContinuo, ElPresupuestoDejaCientoVeintisieteNiveles) {
    const std::string texto(200, '[');
    LectorContinuo lector(texto);
    for (int nivel = 1; nivel <= 127; ++nivel) {
        lector.mirar();
        ASSERT_TRUE(lector.entrar().has_value()) << nivel;
        lector.tomar();
    }
    lector.mirar();
    EXPECT_EQ(lector.entrar().error().texto(), "recursion limit exceeded at line 1 column 128");
    lector.salir();
    EXPECT_TRUE(lector.entrar().has_value());
}

// leer_numero keeps the written class (unsigned, signed or double) and stops before the following
// comma or bracket. It refuses out-of-range exponents that saltar_valor lets pass.
TEST(LectorContinuo, LosNumerosSeLeenConSuClase) {
    const auto numero = [](const char* texto) { return LectorContinuo(texto).leer_numero(); };
    EXPECT_EQ(numero("65535"), Numero{std::uint64_t{65535}});
    EXPECT_EQ(numero("-7,"), Numero{std::int64_t{-7}});
    EXPECT_EQ(numero("2.5]"), Numero{2.5});
    EXPECT_EQ(numero("1e400").error().texto(), "number out of range at line 1 column 5");
    EXPECT_EQ(describir_numero(Numero{-0.0}), "floating point `-0.0`");
}

}  // namespace
