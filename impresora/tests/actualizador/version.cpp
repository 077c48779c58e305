/*
 * Tests the manifest helpers. leer_version accepts exactly three dot-separated decimal numbers
 * that fit in 32 bits, allowing leading zeros and refusing signs, spaces, suffixes and non-ASCII
 * bytes. es_mas_nueva compares a version text numerically and treats unparsable text as not newer.
 * Other cases check that the channel is 28 printable ASCII characters, that sha256_en_hex gives
 * lowercase hex, and that a manifest signed outside the tests verifies while an edited copy does
 * not.
 */
#include <gtest/gtest.h>

#include "impresora/src/actualizador/manifiesto.hpp"

namespace impresora::actualizador {
namespace {

TEST(Version, LeeTresNumerosDeTreintaYDosBits) {
    EXPECT_EQ(leer_version("1.2.3"), (Version{1, 2, 3}));
    EXPECT_EQ(leer_version("01.002.0003"), (Version{1, 2, 3}));
    // 4294967295 is the largest unsigned 32-bit value, and one more is refused below.
    EXPECT_EQ(leer_version("4294967295.0.0"), (Version{4294967295u, 0, 0}));
    for (std::string_view no_es :
         {"4294967296.0.0", "1.2", "1.2.3.4", "1.2.3.", ".1.2", "1..3", "", "+1.2.3", " 1.2.3",
          "1.2.3 ", "1.2.3-beta", "1.2.3+7", "1.2.\xd9\xa3", "1.-2.3"}) {
        EXPECT_EQ(leer_version(no_es), std::nullopt) << no_es;
    }
}

TEST(Version, SoloUnaMayorEsMasNueva) {
    const Version actual = *leer_version("0.1.6");
    EXPECT_TRUE(es_mas_nueva("0.1.10", actual));
    EXPECT_TRUE(es_mas_nueva("0.2.0", *leer_version("0.1.99")));
    EXPECT_TRUE(es_mas_nueva("1.0.0", *leer_version("0.99.99")));
    // Leading zeros read as the same number, so 0.1.06 equals 0.1.6 and is not newer.
    EXPECT_FALSE(es_mas_nueva("0.1.06", actual));
    EXPECT_FALSE(es_mas_nueva("0.1.6", actual));
    EXPECT_FALSE(es_mas_nueva("0.1.5", actual));
    // An unparsable version counts as not newer.
    EXPECT_FALSE(es_mas_nueva("9.9", actual));
}

TEST(Version, ElCanalTieneVeintiochoCaracteresAscii) {
    EXPECT_EQ(CANAL_DE_ACTUALIZACIONES.size(), 28u);
    for (char c : CANAL_DE_ACTUALIZACIONES) {
        // Each character lies strictly between space and DEL.
        EXPECT_GT(c, 0x20);
        EXPECT_LT(c, 0x7F);
    }
}

TEST(Version, Sha256EnHexadecimalDeUnaEntradaVacia) {
    // The standard SHA-256 digest of zero bytes, in lowercase.
    EXPECT_EQ(sha256_en_hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace impresora::actualizador

namespace impresora::actualizador {
namespace {

// Made with scripts/firmar-manifiesto and the second test key, for the bytes "instalador".
constexpr std::string_view FIRMADO =
    R"({"version": "0.2.0", "sha256": "3cd492e850ae757a18f455783b25fe60f15354d84c1002fe987a15b18531c5c6", "firma": "zidvXmr8gMTxr0l18acVVwJgEWHUvlfsXRFgMJUkobEZSZS7/Mf52ALwdZwW+NprHmJDP02aO9HQRpnQjNVJAA=="})";

// The signature was made outside the test signing helpers, so this ties verification to that
// external format rather than only to the helpers.
TEST(Version, UnManifiestoFirmadoVerificaEnEsteSistema) {
    auto manifiesto = verificar_manifiesto(FIRMADO, CANAL_DE_ACTUALIZACIONES);
    ASSERT_TRUE(manifiesto) << manifiesto.error();
    EXPECT_EQ(manifiesto->sha256, sha256_en_hex("instalador"));
    std::string otro(FIRMADO);
    // Editing the version in the signed text invalidates the signature.
    otro.replace(otro.find("0.2.0"), 5, "0.2.1");
    EXPECT_EQ(verificar_manifiesto(otro, CANAL_DE_ACTUALIZACIONES).error(),
              "La firma del manifiesto no corresponde a ninguna llave del programa");
}

}  // namespace
}  // namespace impresora::actualizador
