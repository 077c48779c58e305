#include "comun/base64.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace {

TEST(Base64, DecodificaLasFormasCanonicas) {
    struct Caso {
        std::string texto;
        std::string bytes;
    };
    const Caso casos[] = {
        {"", ""},
        {"QQ==", "A"},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYmFy", "foobar"},
        {"+/8=", "\xfb\xff"},
        {"AAECAwQ=", std::string("\x00\x01\x02\x03\x04", 5)},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(comun::decodificar_base64(caso.texto), caso.bytes) << caso.texto;
    }
}

TEST(Base64, RechazaTodoLoQueNoEsCanonico) {
    const std::string malos[] = {
        "QQ",        // not pad-complete
        "QQ=",       // one pad short
        "QR==",      // bits past the last byte
        "Zh==",      // same, in the low bits of the second symbol
        "Zm9=",      // same, in the low bits of the third symbol
        "QQ==\n",    // line end
        " QQ==",     // blank
        "Q-==",      // URL-safe minus sign
        "Q_==",      // URL-safe underscore
        "QQ==QQ==",  // pad in the middle
        "Q===",      // three pad characters
        "====",      // pad only
        "QQ=A",      // pad before a symbol
        "Zm9v\tYmFy",
        "Z-9vYmFy",  // bad symbols in a group before the last one
        "Zm=vYmFy",
        "\x80m9vYmFy",
        "Zm9vYmFyZm9vYmF_Zm9vYmFy",
        "Zm9vYmF\x80",
        std::string("Zm9v\0mFy", 8),
    };
    for (const std::string& texto : malos) {
        EXPECT_EQ(comun::decodificar_base64(texto), std::nullopt) << texto;
    }
}

TEST(Base64, IdaYVueltaDeBytesCualesquiera) {
    std::mt19937 azar(7);
    for (std::size_t largo = 0; largo < 200; ++largo) {
        std::string bytes(largo, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(azar());
        }
        std::string texto = comun::codificar_base64(bytes);
        EXPECT_EQ(texto.size(), (largo + 2) / 3 * 4);
        EXPECT_EQ(comun::decodificar_base64(texto), bytes);
    }
}

TEST(Base64, UrlSinRellenoUsaGuionYGuionBajo) {
    EXPECT_EQ(comun::codificar_base64url("\xfb\xff"), "-_8");
    EXPECT_EQ(comun::codificar_base64url("\xfb\xef\xbe"), "----");
    EXPECT_EQ(comun::codificar_base64url("\xff\xff\xff"), "____");
    EXPECT_EQ(comun::codificar_base64url("foob"), "Zm9vYg");
    EXPECT_EQ(comun::codificar_base64url(""), "");
    EXPECT_EQ(comun::codificar_base64url(std::string(32, '\xff')).size(), 43u);
}

}  // namespace
