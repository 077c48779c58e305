/*
 * Tests the conversions between UTF-16 and UTF-8. Valid text must come out the same through the
 * strict, the replacing and the reverse conversion. An unpaired surrogate makes the strict
 * conversion give nothing, while the replacing one writes one replacement per bad unit. Malformed
 * UTF-8 turns into one U+FFFD per maximal ill-formed subpart.
 */
#include "comun/utf16.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Utf16, LosTextosValidosCruzanIgualEnAmbosSentidos) {
    struct Caso {
        std::u16string utf16;
        std::string utf8;
    };
    // The cases include the empty string, a character beyond the BMP that needs a surrogate pair,
    // and an embedded NUL that only survives because the length is given explicitly.
    const Caso casos[] = {
        {u"", ""},
        {u"EPSON TM-T20", "EPSON TM-T20"},
        {u"sin conexión", "sin conexi\xC3\xB3n"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\U0001F9FE recibo", "\xF0\x9F\xA7\xBE recibo"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(comun::utf8_estricto(caso.utf16), caso.utf8);
        EXPECT_EQ(comun::utf8_con_reemplazo(caso.utf16), caso.utf8);
        EXPECT_EQ(comun::utf16_de(caso.utf8), caso.utf16);
    }
}

TEST(Utf16, UnSustitutoSinParejaSeRechazaOSeReemplazaUnidadPorUnidad) {
    struct Caso {
        std::u16string utf16;
        std::string con_reemplazo;
    };
    const std::string ffdd = "\xEF\xBF\xBD";
    const Caso casos[] = {
        {u"a\xD800", "a" + ffdd},
        {u"\xDC00z", ffdd + "z"},
        {u"\xD800\xD800\xDC00", ffdd + "\xF0\x90\x80\x80"},  // the second high one pairs
        {u"\xDC00\xD800", ffdd + ffdd},
    };
    for (const auto& caso : casos) {
        // Strict conversion refuses the whole text on any unpaired surrogate rather than
        // converting part of it.
        EXPECT_EQ(comun::utf8_estricto(caso.utf16), std::nullopt);
        EXPECT_EQ(comun::utf8_con_reemplazo(caso.utf16), caso.con_reemplazo);
    }
}

TEST(Utf16, ElUtf8MalFormadoDaUnReemplazoPorSubparteMaxima) {
    struct Caso {
        std::string utf8;
        std::u16string utf16;
    };
    const Caso casos[] = {
        {"\xFF", u"\uFFFD"},
        {"a\xC3", u"a\uFFFD"},                    // cut short
        {"\xE2\x82z", u"\uFFFDz"},                // two bytes of a three-byte form: one U+FFFD
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(comun::utf16_de(caso.utf8), caso.utf16) << caso.utf8;
    }
}

}  // namespace
