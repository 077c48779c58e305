#include "comun/base64.hpp"

#include "comun/base64_bloques.hpp"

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

// Long texts are mostly decoded by whole blocks of symbols; a stray byte anywhere must be judged
// exactly as in a short text, and every symbol must land on its own bits.
TEST(Base64, UnTextoLargoSeJuzgaByteAByte) {
    const std::string alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 azar(11);
    std::string bytes(96, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(azar());
    }
    const std::string texto = comun::codificar_base64(bytes);  // 128 symbols, no pad
    // Positions outside the last group: any symbol there still gives a canonical text.
    for (std::size_t posicion = 0; posicion + 4 < texto.size(); ++posicion) {
        for (int valor = 0; valor < 256; ++valor) {
            std::string cambiado = texto;
            cambiado[posicion] = static_cast<char>(valor);
            auto decodificado = comun::decodificar_base64(cambiado);
            bool es_simbolo = alfabeto.find(static_cast<char>(valor)) != std::string::npos;
            ASSERT_EQ(decodificado.has_value(), es_simbolo) << posicion << " " << valor;
            if (es_simbolo) {
                ASSERT_EQ(comun::codificar_base64(*decodificado), cambiado) << posicion;
            }
        }
    }
}

TEST(Base64, IdaYVueltaDeUnMega) {
    std::mt19937 azar(5);
    for (std::size_t largo : {1u << 20, (1u << 20) + 1, (1u << 20) + 2}) {
        std::string bytes(largo, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(azar());
        }
        EXPECT_EQ(comun::decodificar_base64(comun::codificar_base64(bytes)), bytes) << largo;
    }
}

TEST(Base64, LosBloquesNoEscribenMasAllaDeLaCapacidad) {
    const std::string texto = comun::codificar_base64(std::string(96, 'z'));
    for (std::size_t capacidad = 0; capacidad <= 80; ++capacidad) {
        std::string salida(capacidad + 16, '#');
        std::size_t leidos = comun::detalle::decodificar_bloques_base64(texto.data(), texto.size(),
                                                                        salida.data(), capacidad);
        EXPECT_EQ(leidos % 32, 0u);
        EXPECT_LE(leidos / 32 * 24 + (leidos ? 8 : 0), capacidad);
        EXPECT_EQ(salida.substr(capacidad), std::string(16, '#')) << capacidad;
        EXPECT_EQ(salida.substr(0, leidos / 4 * 3), std::string(leidos / 4 * 3, 'z'));
    }
}

}  // namespace
