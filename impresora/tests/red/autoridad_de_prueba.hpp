#pragma once

// A certificate authority made for one test, and a server certificate it signed for the loopback
// names (localhost, 127.0.0.1, ::1). Test servers present the server pair; the program under test
// trusts the authority through SSL_CERT_FILE, which OpenSSL's default verify paths read.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "comun/tests/carpeta_temporal.hpp"

namespace impresora::pruebas {

class AutoridadDePrueba {
  public:
    // The names a server certificate is issued for, as openssl writes a subjectAltName.
    static constexpr std::string_view NOMBRES_DE_LOOPBACK = "DNS:localhost,IP:127.0.0.1,IP:::1";

    // Makes the authority's key and self-signed certificate, then the server's key and the
    // certificate the authority issued for it (for `nombres`), all in a fresh temporary folder
    // (openssl).
    explicit AutoridadDePrueba(std::string_view nombres = NOMBRES_DE_LOOPBACK);

    // The authority's certificate (PEM): the one file a client needs to trust the server.
    std::filesystem::path certificado_raiz() const { return carpeta_ / "autoridad.pem"; }
    // The server's certificate (PEM, only the leaf) and its private key (PEM, not encrypted).
    std::filesystem::path certificado_servidor() const { return carpeta_ / "servidor.pem"; }
    std::filesystem::path clave_servidor() const { return carpeta_ / "servidor.key"; }

  private:
    void openssl(const std::string& argumentos) const;

    comun::pruebas::CarpetaTemporal carpeta_;
};

// Points OpenSSL's default trust store at one file for as long as this lives (SSL_CERT_FILE;
// SSL_CERT_DIR is pointed at an empty folder so that the machine's own authorities do not count),
// then puts back what was there.
class ConfianzaDePrueba {
  public:
    explicit ConfianzaDePrueba(const std::filesystem::path& certificados);
    ConfianzaDePrueba(const ConfianzaDePrueba&) = delete;
    ConfianzaDePrueba& operator=(const ConfianzaDePrueba&) = delete;
    ~ConfianzaDePrueba();

  private:
    comun::pruebas::CarpetaTemporal vacia_;
    std::optional<std::string> archivo_anterior_;
    std::optional<std::string> carpeta_anterior_;
};

}  // namespace impresora::pruebas
