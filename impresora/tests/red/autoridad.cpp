/*
 * Checks the test authority with the openssl command-line verifier. A server certificate must pass
 * for a loopback name. It must be refused for any other name, or when checked against another
 * authority.
 */
#include <gtest/gtest.h>

#include "impresora/tests/cupsd_de_prueba.hpp"
#include "impresora/tests/red/autoridad_de_prueba.hpp"

namespace impresora::pruebas {
namespace {

// openssl's own verifier judges the chain the tests' servers present.
int verificar(const AutoridadDePrueba& confiada, const AutoridadDePrueba& servidor,
              const std::string& nombre) {
    comun::pruebas::CarpetaTemporal carpeta;
    // Returns openssl's exit status, which is zero only when the chain verifies for the server
    // purpose and host name; the output goes to a throwaway file.
    return ejecutar_programa(
        {"openssl", "verify", "-CAfile", confiada.certificado_raiz().string(), "-purpose",
         "sslserver", "-verify_hostname", nombre, servidor.certificado_servidor().string()},
        {}, carpeta / "salida");
}

TEST(AutoridadDePrueba, SuServidorValeParaLosNombresDeLoopbackYSoloAnteElla) {
    AutoridadDePrueba autoridad;
    AutoridadDePrueba otra;
    EXPECT_EQ(verificar(autoridad, autoridad, "localhost"), 0);
    EXPECT_NE(verificar(autoridad, autoridad, "example.com"), 0);
    EXPECT_NE(verificar(otra, autoridad, "localhost"), 0);
}

}  // namespace
}  // namespace impresora::pruebas
