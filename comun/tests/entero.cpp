/*
 * Tests reading an unsigned decimal with an upper bound: ASCII digits only, leading zeros allowed,
 * nothing above the maximum.
 */
#include "comun/entero.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace comun {
namespace {

TEST(LeerEnteroSinSigno, SoloCifrasHastaElMaximo) {
    struct Caso {
        std::string_view texto;
        std::uint64_t maximo;
        std::optional<std::uint64_t> esperado;
    };
    // Each bound is tried at its own value and one above it; the 23-digit row overflows 64 bits,
    // so it must be refused rather than wrap around.
    const Caso casos[] = {
        {"0", 9, 0},
        {"007", 9, 7},
        {"7", 5, std::nullopt},
        {"5", 5, 5},
        {"65535", UINT16_MAX, 65535},
        {"65536", UINT16_MAX, std::nullopt},
        {"4294967295", UINT32_MAX, 4294967295u},
        {"4294967296", UINT32_MAX, std::nullopt},
        {"18446744073709551615", UINT64_MAX, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, std::nullopt},
        {"99999999999999999999999", UINT64_MAX, std::nullopt},
        {"", 9, std::nullopt},
        {"+1", 9, std::nullopt},
        {"-1", 9, std::nullopt},
        {" 1", 9, std::nullopt},
        {"1 ", 9, std::nullopt},
        {std::string_view("1\0", 2), 9, std::nullopt},
        {"\xd9\xa1", 9, std::nullopt},  // ARABIC-INDIC DIGIT ONE is not a digit here
    };
    for (const auto& caso : casos) {
        // Signs, blanks, an embedded NUL and non-ASCII digits all give no value.
        EXPECT_EQ(leer_entero_sin_signo(caso.texto, caso.maximo), caso.esperado) << caso.texto;
    }
}

}  // namespace
}  // namespace comun
