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
    EXPECT_FALSE(comun::leer_archivo(carpeta.ruta()).has_value());
}

}  // namespace
