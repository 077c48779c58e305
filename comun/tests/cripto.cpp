/*
 * Tests SHA-256 as lowercase hex against known digests, and that random bytes come in the size
 * asked for.
 */
#include "comun/cripto.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Cripto, Sha256EnHexMinuscula) {
    EXPECT_EQ(comun::sha256_en_hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(comun::sha256_en_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(comun::sha256_en_hex(std::string("\x00\xff", 2)),
              "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8");
}

TEST(Cripto, BytesAlAzarDelTamanoPedidoYDistintos) {
    auto primeros = comun::bytes_al_azar(32);
    auto segundos = comun::bytes_al_azar(32);
    ASSERT_TRUE(primeros.has_value());
    ASSERT_TRUE(segundos.has_value());
    EXPECT_EQ(primeros->size(), 32u);
    // Two 32-byte draws that matched would mean a broken source, not chance.
    EXPECT_NE(*primeros, *segundos);
    // Asking for zero bytes gives an empty string, not an error.
    EXPECT_EQ(comun::bytes_al_azar(0), std::string());
}

}  // namespace
