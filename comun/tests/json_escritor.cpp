/*
 * Checks the compact JSON writer. Keys come out sorted at every depth with no spaces, strings
 * escape only what JSON requires, and invalid UTF-8 is replaced. Numbers take their shortest form,
 * and floats keep a fraction. The reescrito helper reads and then writes, so writing is tested on
 * the reader's own value classes.
 */
#include "comun/json/escritor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "comun/json/lector.hpp"

namespace {

using comun::json::escribir_json;
using comun::json::leer_json;
using nlohmann::json;

std::string reescrito(std::string_view texto) {
    return escribir_json(leer_json(texto).value());
}

TEST(EscritorJson, EscribeCompactoConLasClavesEnOrden) {
    EXPECT_EQ(reescrito(" { \"trabajo\" : 12 , \"ok\" : true , \"id\" : 7 } "),
              R"({"id":7,"ok":true,"trabajo":12})");
    EXPECT_EQ(reescrito(R"({"id":{"b":[1,{"d":null,"c":false}],"a":""},"x":[]})"),
              R"({"id":{"a":"","b":[1,{"c":false,"d":null}]},"x":[]})");
    EXPECT_EQ(escribir_json(json::object()), "{}");
}

TEST(EscritorJson, EscapaSoloComillasBarrasYControles) {
    const std::string texto = std::string("a\"b\\c/\b\f\n\r\t\x01\x1f\x7f", 14) +
                              std::string(1, '\0') + "\xC3\xAD\xF0\x9F\x98\x80";
    EXPECT_EQ(escribir_json(json(texto)),
              "\"a\\\"b\\\\c/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\\u0000\xC3\xAD\xF0\x9F\x98\x80\"");
    EXPECT_EQ(escribir_json(json({{"mensaje", "No se entendi\xC3\xB3 el pedido"}})),
              "{\"mensaje\":\"No se entendi\xC3\xB3 el pedido\"}");
}

TEST(EscritorJson, LosBytesQueNoSonUtf8SalenComoCaracterDeReemplazo) {
    EXPECT_EQ(escribir_json(json(std::string("a\xFF"
                                             "b\xC3",
                                             4))),
              "\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"");
}

TEST(EscritorJson, LosNumerosSalenEnSuFormaMasCorta) {
    struct Caso {
        const char* entrada;
        const char* salida;
    };
    // Fixed notation holds from 1e-5 up to 1e15, and exponent notation is used beyond, with no
    // plus sign or padding. Integers that fit 64 bits stay exact, while one past the unsigned
    // maximum is a float with the double's shortest digits.
    const Caso casos[] = {
        {"1E2", "100.0"},
        {"-0", "-0.0"},
        {"0.0", "0.0"},
        {"1.5", "1.5"},
        {"-12.375", "-12.375"},
        {"0.1", "0.1"},
        {"0.0001", "0.0001"},
        {"1e-5", "0.00001"},
        {"1e-6", "1e-6"},
        {"1.25e-7", "1.25e-7"},
        {"1e15", "1000000000000000.0"},
        {"1e16", "1e16"},
        {"1.5e300", "1.5e300"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "1.8446744073709552e19"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"[5,-5,5.0]", "[5,-5,5.0]"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(reescrito(caso.entrada), caso.salida) << caso.entrada;
    }
    // Non-finite doubles have no JSON form, so they are written as null.
    EXPECT_EQ(escribir_json(json(std::numeric_limits<double>::infinity())), "null");
    EXPECT_EQ(escribir_json(json(std::nan(""))), "null");
}

TEST(EscritorJson, LoEscritoSeLeeIgual) {
    const char* texto =
        R"({"a":[1,-2,3.25,"\u0001\"x\\",{"":null}],"b":{"c":true},"\u00e9":"\ud83d\ude00"})";
    const auto valor = leer_json(texto).value();
    const auto escrito = escribir_json(valor);
    // Writing and then reading must give an equal value, and writing that again must give the same
    // bytes.
    EXPECT_EQ(leer_json(escrito).value(), valor);
    EXPECT_EQ(escribir_json(leer_json(escrito).value()), escrito);
}

TEST(EscritorJson, EscribirCadenaAnexaUnLiteral) {
    // escribir_cadena appends a quoted, escaped literal to an existing buffer instead of returning
    // a new string.
    std::string salida = "{\"token\":";
    comun::json::escribir_cadena(salida, "a\"b\n");
    salida += "}";
    EXPECT_EQ(salida, "{\"token\":\"a\\\"b\\n\"}");
}

}  // namespace
