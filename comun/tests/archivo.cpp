/*
 * Tests for reading whole files: leer_archivo returns every byte of a file or no value, and
 * leer_archivo_regular does the same under a byte limit, refusing what is longer, missing or a
 * folder.
 */
#include "comun/archivo.hpp"

#include <gtest/gtest.h>

#include <string>

#include "comun/tests/carpeta_temporal.hpp"

namespace {

using comun::pruebas::CarpetaTemporal;

TEST(LeerArchivo, DevuelveTodosLosBytes) {
    CarpetaTemporal carpeta;
    std::string contenido(200000, '\0');
    for (std::size_t i = 0; i < contenido.size(); ++i) {
        // Since 31 is odd, i * 31 runs through all 256 byte values, zero included, so any dropped
        // or altered byte shows.
        contenido[i] = static_cast<char>(i * 31);
    }
    comun::pruebas::escribir_todo(carpeta / "a.bin", contenido);
    EXPECT_EQ(comun::leer_archivo(carpeta / "a.bin"), contenido);

    comun::pruebas::escribir_todo(carpeta / "vacio", "");
    EXPECT_EQ(comun::leer_archivo(carpeta / "vacio"), "");
}

TEST(LeerArchivo, UnaCarpetaOUnArchivoQueNoEstaNoSeLeen) {
    CarpetaTemporal carpeta;
    EXPECT_FALSE(comun::leer_archivo(carpeta / "no-esta").has_value());
    // The test's own folder is a directory, and it gives no value.
    EXPECT_FALSE(comun::leer_archivo(carpeta.ruta()).has_value());
}

TEST(LeerArchivoRegular, LeeHastaElLimiteYNiUnByteMas) {
    CarpetaTemporal carpeta;
    comun::pruebas::escribir_todo(carpeta / "justo", std::string(100, 'a'));
    comun::pruebas::escribir_todo(carpeta / "largo", std::string(101, 'a'));
    comun::pruebas::escribir_todo(carpeta / "vacio", "");
    // A file of exactly the limit is read whole; one byte more is refused, not cut short.
    EXPECT_EQ(comun::leer_archivo_regular(carpeta / "justo", 100), std::string(100, 'a'));
    EXPECT_FALSE(comun::leer_archivo_regular(carpeta / "largo", 100).has_value());
    EXPECT_EQ(comun::leer_archivo_regular(carpeta / "vacio", 100), "");
    EXPECT_FALSE(comun::leer_archivo_regular(carpeta / "no-esta", 100).has_value());
    EXPECT_FALSE(comun::leer_archivo_regular(carpeta.ruta(), 100).has_value());
}

}  // namespace
