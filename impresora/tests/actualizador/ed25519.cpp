#include "impresora/src/actualizador/ed25519.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "comun/base64.hpp"

namespace impresora::actualizador {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> desde_hex(std::string_view hex) {
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        bytes[i] =
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    }
    return bytes;
}

// RFC 8032, section 7.1, test 1 (an empty message) and test 2 (one byte, 0x72).
const LlavePublica LLAVE_1 =
    desde_hex<32>("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
const Firma FIRMA_1 = desde_hex<64>(
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b4"
    "6bd25bf5f0595bbe24655141438e7a100b");
const LlavePublica LLAVE_2 =
    desde_hex<32>("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
const Firma FIRMA_2 = desde_hex<64>(
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d"
    "8c387b2eaeb4302aeeb00d291612bb0c00");

TEST(Ed25519, VerificaLosEjemplosDelEstandar) {
    EXPECT_TRUE(verificar_ed25519(LLAVE_1, FIRMA_1, ""));
    EXPECT_TRUE(verificar_ed25519(LLAVE_2, FIRMA_2, "\x72"));
    EXPECT_FALSE(verificar_ed25519(LLAVE_1, FIRMA_1, "\x72"));
    EXPECT_FALSE(verificar_ed25519(LLAVE_2, FIRMA_1, ""));
    for (std::size_t i : {0u, 31u, 32u, 63u}) {
        Firma cambiada = FIRMA_2;
        cambiada[i] ^= 0x01;
        EXPECT_FALSE(verificar_ed25519(LLAVE_2, cambiada, "\x72")) << i;
    }
}

TEST(Ed25519, RechazaSMayorOIgualQueElOrden) {
    // S + L satisfies the same equation; only S below L counts.
    const std::array<std::uint8_t, 32> orden =
        desde_hex<32>("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    Firma con_s_grande = FIRMA_1;
    unsigned arrastre = 0;
    for (int i = 0; i < 32; ++i) {
        const unsigned suma = con_s_grande[32 + i] + orden[i] + arrastre;
        con_s_grande[32 + i] = static_cast<std::uint8_t>(suma);
        arrastre = suma >> 8;
    }
    EXPECT_FALSE(verificar_ed25519(LLAVE_1, con_s_grande, ""));
}

TEST(Ed25519, AceptaLlavesYRDeOrdenPequeno) {
    // The neutral point as key and as R, with S = 0: [0]B − [k]A is the neutral point for any
    // k, and the cofactorless rule makes no small-order check.
    LlavePublica neutro{};
    neutro[0] = 1;
    Firma firma{};
    firma[0] = 1;
    EXPECT_TRUE(verificar_ed25519(neutro, firma, "cualquier cosa"));
    // y = 2 names no point: nothing verifies under it.
    LlavePublica no_es_punto{};
    no_es_punto[0] = 2;
    EXPECT_FALSE(verificar_ed25519(no_es_punto, firma, "cualquier cosa"));
}

}  // namespace
}  // namespace impresora::actualizador
