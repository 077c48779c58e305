/*
 * Builds a throwaway certificate authority by running the openssl command. The constructor writes
 * the server extensions file, then runs three openssl commands in order, each reading files the
 * earlier ones wrote. ConfianzaDePrueba swaps OpenSSL's two trust-store environment variables for
 * its lifetime, and its destructor puts back the earlier values or unsets them.
 */
#include "impresora/tests/red/autoridad_de_prueba.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "impresora/tests/cupsd_de_prueba.hpp"

namespace impresora::pruebas {

namespace {

// Tells an unset variable (nullopt) apart from one set to any text, so restaurar can unset it
// again rather than set it empty.
std::optional<std::string> variable(const char* nombre) {
    const char* valor = std::getenv(nombre);
    return valor ? std::optional<std::string>(valor) : std::nullopt;
}

void restaurar(const char* nombre, const std::optional<std::string>& valor) {
    if (valor) {
        setenv(nombre, valor->c_str(), 1);
    } else {
        unsetenv(nombre);
    }
}

}  // namespace

AutoridadDePrueba::AutoridadDePrueba(std::string_view nombres) {
    // The subjectAltName line is what a client matches the host name against, so `nombres` decides
    // which addresses the server certificate is good for.
    std::ofstream(carpeta_ / "servidor.ext") << "basicConstraints=CA:FALSE\n"
                                             << "keyUsage=critical,digitalSignature\n"
                                             << "extendedKeyUsage=serverAuth\n"
                                             << "subjectAltName=" << nombres << "\n";
    // The order is needed: the root key and certificate must exist before the third command signs
    // the server request with them.
    openssl(
        "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
        "-subj /CN=Autoridad-de-prueba -keyout autoridad.key -out autoridad.pem "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
    openssl(
        "req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost "
        "-keyout servidor.key -out servidor.csr");
    openssl(
        "x509 -req -in servidor.csr -CA autoridad.pem -CAkey autoridad.key -set_serial 2 "
        "-days 2 -extfile servidor.ext -out servidor.pem");
}

// Splits on single spaces with no quoting, so no argument may hold a space. A word ending in .key,
// .pem, .csr or .ext becomes a path in this authority's folder, so "-out servidor.pem" names
// carpeta_/servidor.pem.
void AutoridadDePrueba::openssl(const std::string& argumentos) const {
    std::vector<std::string> orden = {"openssl"};
    std::size_t inicio = 0;
    while (inicio < argumentos.size()) {
        std::size_t fin = argumentos.find(' ', inicio);
        if (fin == std::string::npos) {
            fin = argumentos.size();
        }
        std::string palabra = argumentos.substr(inicio, fin - inicio);
        // Every file named is one of this authority's own.
        if (palabra.ends_with(".key") || palabra.ends_with(".pem") || palabra.ends_with(".csr") ||
            palabra.ends_with(".ext")) {
            palabra = (carpeta_ / palabra).string();
        }
        orden.push_back(palabra);
        inicio = fin + 1;
    }
    std::filesystem::path salida = carpeta_ / "openssl.salida";
    // A nonzero exit throws with the command and openssl's own output.
    if (ejecutar_programa(orden, {}, salida) != 0) {
        throw std::runtime_error("openssl " + argumentos + ": " + leer_archivo_de_prueba(salida));
    }
}

ConfianzaDePrueba::ConfianzaDePrueba(const std::filesystem::path& certificados)
    : archivo_anterior_(variable("SSL_CERT_FILE")), carpeta_anterior_(variable("SSL_CERT_DIR")) {
    // The third argument, 1, overwrites any value already set.
    setenv("SSL_CERT_FILE", certificados.c_str(), 1);
    setenv("SSL_CERT_DIR", vacia_.ruta().c_str(), 1);
}

ConfianzaDePrueba::~ConfianzaDePrueba() {
    restaurar("SSL_CERT_FILE", archivo_anterior_);
    restaurar("SSL_CERT_DIR", carpeta_anterior_);
}

}  // namespace impresora::pruebas
