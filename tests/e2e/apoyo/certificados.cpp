/*
 * Makes, with the openssl command, a short-lived certificate authority and a server certificate it
 * signs for a list of hosts, all in the given folder. Each openssl run writes its output to
 * openssl.salida in that folder, and a nonzero exit throws with that output and the subcommand's
 * name.
 */
#include "tests/e2e/apoyo/certificados.hpp"

#include <fstream>

#include "impresora/tests/cupsd_de_prueba.hpp"

namespace caja::entera {

namespace {

void openssl(const std::vector<std::string>& argumentos, const std::filesystem::path& carpeta) {
    std::vector<std::string> orden = {"openssl"};
    orden.insert(orden.end(), argumentos.begin(), argumentos.end());
    std::filesystem::path salida = carpeta / "openssl.salida";
    if (impresora::pruebas::ejecutar_programa(orden, {}, salida) != 0) {
        throw std::runtime_error("openssl " + argumentos.front() +
                                 " falló: " + impresora::pruebas::leer_archivo_de_prueba(salida));
    }
}

}  // namespace

Certificados crear_certificados(const std::filesystem::path& carpeta,
                                const std::vector<std::string>& hosts) {
    Certificados certificados{.autoridad = carpeta / "autoridad.pem",
                              .certificado = carpeta / "servidor.pem",
                              .llave = carpeta / "servidor.key"};
    const std::string llave_de_la_autoridad = (carpeta / "autoridad.key").string();
    const std::string pedido = (carpeta / "servidor.csr").string();
    const std::string extensiones = (carpeta / "servidor.ext").string();
    // P-256 keys: made in milliseconds, where RSA would take a noticeable part of a test.
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", llave_de_la_autoridad, "-out", certificados.autoridad.string(), "-days",
             "2", "-subj", "/CN=Vorbel Caja autoridad de prueba", "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"},
            carpeta);
    // The request's subject is the first host, so the list needs at least one entry. The names a
    // client checks come from the subjectAltName written below, which lists every host.
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
             certificados.llave.string(), "-out", pedido, "-subj", "/CN=" + hosts.front()},
            carpeta);
    std::string nombres;
    for (const std::string& host : hosts) {
        // E.g. hosts {a, b} give "DNS:a,DNS:b".
        nombres += (nombres.empty() ? "DNS:" : ",DNS:") + host;
    }
    std::ofstream(extensiones) << "subjectAltName=" << nombres << "\n"
                               << "extendedKeyUsage=serverAuth\n";
    // The extension file supplies the names and the server-only usage. -CAcreateserial makes the
    // serial file that signing needs, and both certificates last two days.
    openssl({"x509", "-req", "-in", pedido, "-CA", certificados.autoridad.string(), "-CAkey",
             llave_de_la_autoridad, "-CAcreateserial", "-out", certificados.certificado.string(),
             "-days", "2", "-extfile", extensiones},
            carpeta);
    return certificados;
}

}  // namespace caja::entera
