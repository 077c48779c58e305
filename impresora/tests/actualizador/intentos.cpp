/*
 * Checks the attempt count that the updater keeps, per version, in the file intentos.txt inside
 * its folder. leer_intentos returns the count only when the file names exactly the asked version,
 * then one space, then a decimal count; in every other case it returns 0. anotar_intento
 * overwrites that file in the same form, creating the folder first.
 */
#include <gtest/gtest.h>

#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/actualizador/pendiente.hpp"

namespace impresora::actualizador {
namespace {

using comun::pruebas::CarpetaTemporal;
using comun::pruebas::escribir_todo;
using comun::pruebas::leer_todo;

// Each case overwrites the same file in turn. Surrounding whitespace, leading zeros and a plus
// sign are accepted. Two spaces, a tab, a bare sign, a second number, a value past 4294967295,
// stray leading bytes, or a version differing even by one zero all give 0.
TEST(Intentos, SeLeenSoloParaLaMismaVersion) {
    struct Caso {
        std::string contenido;
        std::uint32_t intentos;
    } casos[] = {
        {"0.2.0 1", 1},
        {"0.2.0 1\n", 1},
        {"  \t0.2.0 1\r\n", 1},
        {"\xE3\x80\x80"
         "0.2.0 1\xC2\x85\xE2\x80\xA8",
         1},  // U+3000 before, U+0085 U+2028 after
        {"0.2.0 01", 1},
        {"0.2.0 +1", 1},
        {"0.2.0 4294967295", 4294967295u},
        {"0.2.0  1", 0},
        {"0.2.0\t1", 0},
        {"0.2.0 -1", 0},
        {"0.2.0 +", 0},
        {"0.2.0 1 2", 0},
        {"0.2.0 4294967296", 0},
        {"0.2.0", 0},
        {"0.2.0 ", 0},
        {"", 0},
        {"\xEF\xBB\xBF"
         "0.2.0 1",
         0},
        {"0.1.9 7", 0},
        {"0.2.00 1", 0},
        {"0.2.0 1\xFF", 0},
    };
    CarpetaTemporal carpeta;
    EXPECT_EQ(leer_intentos(carpeta.ruta(), "0.2.0"), 0u);  // no file
    for (const Caso& caso : casos) {
        escribir_todo(carpeta / "intentos.txt", caso.contenido);
        EXPECT_EQ(leer_intentos(carpeta.ruta(), "0.2.0"), caso.intentos) << caso.contenido;
    }
}

// The second call replaces the first line instead of appending, and no trailing newline is
// written.
TEST(Intentos, AnotarReemplazaElArchivoYCreaLaCarpeta) {
    CarpetaTemporal base;
    const auto carpeta = base / "datos" / "actualizacion";
    ASSERT_TRUE(anotar_intento(carpeta, "0.2.0", 3));
    EXPECT_EQ(leer_todo(carpeta / "intentos.txt"), "0.2.0 3");
    ASSERT_TRUE(anotar_intento(carpeta, "0.1.10", 12));
    EXPECT_EQ(leer_todo(carpeta / "intentos.txt"), "0.1.10 12");
    EXPECT_EQ(leer_intentos(carpeta, "0.1.10"), 12u);
}

// Failures come back as errors rather than exceptions: a plain file where the folder should be
// blocks creating it, and a folder named intentos.txt blocks writing the record.
TEST(Intentos, AnotarDiceQueNoPudo) {
    CarpetaTemporal base;
    escribir_todo(base / "archivo", "no es carpeta");
    auto sin_carpeta = anotar_intento(base / "archivo" / "actualizacion", "0.2.0", 1);
    ASSERT_FALSE(sin_carpeta);
    EXPECT_TRUE(sin_carpeta.error().starts_with("No se pudo crear ")) << sin_carpeta.error();
    std::filesystem::create_directories(base / "intentos.txt");
    auto sin_archivo = anotar_intento(base.ruta(), "0.2.0", 1);
    ASSERT_FALSE(sin_archivo);
    EXPECT_TRUE(sin_archivo.error().starts_with("No se pudo anotar el intento: "))
        << sin_archivo.error();
}

}  // namespace
}  // namespace impresora::actualizador
