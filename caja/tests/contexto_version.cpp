/*
 * Tests the semantic-version parser. One test checks that the project's own package version
 * parses, one that each accepted form gives the expected major, minor, patch, pre-release and
 * build parts, and one that malformed text is rejected, with the exact message pinned for a
 * missing number.
 */
#include <gtest/gtest.h>

#include "caja/src/contexto/identidad.hpp"
#include "caja/src/contexto/version.hpp"

namespace caja::contexto {
namespace {

// The version comes from the project's build files, which accept forms the grammar does not.
TEST(Version, LaDelProyectoSigueLaGramatica) {
    std::expected<InformacionDelPaquete, std::string> paquete = informacion_del_paquete();
    // gtest only evaluates the streamed operand when the check fails, so error() is never called
    // on a result that holds a value.
    EXPECT_TRUE(paquete.has_value()) << paquete.error();
}

TEST(Version, LeeLasFormasQueLaGramaticaAdmite) {
    struct Caso {
        const char* texto;
        VersionSemantica esperada;
    };
    // A designated initializer leaves unnamed fields at their defaults, and the 0.0.0 case expects
    // those to be zero and empty. The largest case is 2^64−1, the top of a 64-bit unsigned, and
    // its successor is in the rejection list, so overflow must be detected.
    const Caso casos[] = {
        {"0.0.0", {}},
        {"10.20.30", {.mayor = 10, .menor = 20, .parche = 30}},
        {"1.0.0-alpha", {.mayor = 1, .previa = "alpha"}},
        {"1.0.0-0.3.7", {.mayor = 1, .previa = "0.3.7"}},
        {"1.0.0-x-y-z.--", {.mayor = 1, .previa = "x-y-z.--"}},
        {"1.0.0+001", {.mayor = 1, .compilacion = "001"}},
        {"1.0.0-rc.1+build.1", {.mayor = 1, .previa = "rc.1", .compilacion = "build.1"}},
        {"18446744073709551615.0.0", {.mayor = 18446744073709551615u}},
    };
    for (const Caso& caso : casos) {
        std::expected<VersionSemantica, std::string> leida = analizar_version(caso.texto);
        // ASSERT stops this test on failure, so the dereference below never touches an empty
        // result.
        ASSERT_TRUE(leida.has_value()) << caso.texto << ": " << leida.error();
        EXPECT_EQ(*leida, caso.esperada) << caso.texto;
    }
}

TEST(Version, RechazaLoQueLaGramaticaNoAdmite) {
    // The rejected cases cover leading zeros in numbers or numeric pre-release identifiers, empty
    // identifiers, surrounding spaces, a second '+', and characters outside the allowed set.
    const char* casos[] = {
        "",        "1",      "1.2",        "1.2.3.4",   "01.2.3",
        "1.02.3",  "1.2.03", "v1.2.3",     " 1.2.3",    "1.2.3 ",
        "1.2.3-",  "1.2.3+", "1.2.3-a..b", "1.2.3-01",  "1.2.3-a+b+c",
        "1.2.3-á", "1.2.-3", "-1.2.3",     "1.2.3+a_b", "18446744073709551616.0.0",
    };
    for (const char* texto : casos) {
        EXPECT_FALSE(analizar_version(texto).has_value()) << texto;
    }
    // Only this message is pinned; the other cases just have to fail.
    EXPECT_EQ(analizar_version("1.2").error(),
              "la versión \"1.2\" no es válida: se esperaban tres números separados por \".\"");
}

}  // namespace
}  // namespace caja::contexto
