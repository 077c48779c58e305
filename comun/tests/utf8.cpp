#include "comun/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, ReconoceSoloSecuenciasBienFormadas) {
    struct Caso {
        std::string texto;
        bool valido;
    };
    const Caso casos[] = {
        {"", true},
        {"plain ascii, larger than one block of eight", true},
        {"Jos\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF \xEF\xBF\xBF", true},
        {std::string("a\0b", 3), true},
        {"Jos\xE9", false},           // a Windows code page letter
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong '/'
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\x80", false},              // a lone continuation byte
        {"abcdefgh\xE2\x82", false},  // cut short after a full ASCII block
        {"\xE2\x28\xA1", false},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(comun::es_utf8_valido(caso.texto), caso.valido) << caso.texto;
    }
    EXPECT_EQ(comun::secuencia_utf8("\xF0\x9F\x98\x80z"), 4u);
    EXPECT_EQ(comun::secuencia_utf8("a"), 0u);
}

// Each maximal ill-formed subpart becomes one U+FFFD, as Unicode recommends.
TEST(Utf8ConReemplazo, Tabla) {
    const std::string R = "\xEF\xBF\xBD";
    struct Caso {
        std::string entrada;
        std::string salida;
    };
    const Caso casos[] = {
        {"", ""},
        {"ñandú €𝄞", "ñandú €𝄞"},
        {"a\xff"
         "b",
         "a" + R + "b"},
        {"\xc0\x80", R + R},                  // overlong: C0 never starts a character
        {"\xe0\x80\x80", R + R + R},          // overlong three-byte form
        {"\xed\xa0\x80", R + R + R},          // a surrogate
        {"\xf4\x90\x80\x80", R + R + R + R},  // past U+10FFFF
        {"\xf0\x9f\x98", R},                  // cut short: one subpart
        {"\xf0\x9f\x98"
         "a",
         R + "a"},
        {"\xe2\x82"
         "\xe2\x82\xac",
         R + "€"},
        {"\x80\xbf", R + R},  // lone continuation bytes
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(comun::utf8_con_reemplazo(caso.entrada), caso.salida) << caso.entrada;
    }
}

}  // namespace
