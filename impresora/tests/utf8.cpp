#include "impresora/src/utf8.hpp"

#include <gtest/gtest.h>

namespace {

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
        EXPECT_EQ(impresora::utf8_con_reemplazo(caso.entrada), caso.salida) << caso.entrada;
    }
}

}  // namespace
