#include <gtest/gtest.h>

#include <random>

#include "impresora/src/actualizador/ed25519.hpp"
#include "impresora/src/actualizador/firma.hpp"
#include "impresora/tests/actualizador/firmante_de_prueba.hpp"

namespace impresora::actualizador {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> como_arreglo(std::string_view base64) {
    const std::string bytes = *comun::decodificar_base64(base64);
    std::array<std::uint8_t, N> arreglo{};
    std::copy(bytes.begin(), bytes.end(), arreglo.begin());
    return arreglo;
}

// Our own check answers as OpenSSL's does, for real signatures and for damaged ones.
TEST(Ed25519, ContestaLoMismoQueOpenssl) {
    std::mt19937 azar(20261214);
    for (int i = 0; i < 40; ++i) {
        std::string mensaje(azar() % 200, '\0');
        for (char& c : mensaje) {
            c = static_cast<char>(azar());
        }
        const int numero = 1 + i % 2;
        const auto llave =
            como_arreglo<32>(numero == 1 ? pruebas::LLAVE_DE_PRUEBA_1 : pruebas::LLAVE_DE_PRUEBA_2);
        Firma firma = como_arreglo<64>(pruebas::firmar(numero, mensaje));
        if (i % 4 == 3) {
            firma[azar() % 64] ^= static_cast<std::uint8_t>(1u << (azar() % 8));
        }
        LlavePublica otra = llave;
        if (i % 5 == 4) {
            otra[azar() % 31] ^= 0x10;
        }
        EXPECT_EQ(verificar_ed25519(otra, firma, mensaje), firma_valida(otra, firma, mensaje)) << i;
        if (i % 4 != 3 && i % 5 != 4) {
            EXPECT_TRUE(verificar_ed25519(otra, firma, mensaje)) << i;
        }
    }
}

}  // namespace
}  // namespace impresora::actualizador
