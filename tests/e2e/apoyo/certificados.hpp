#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace caja::entera {

// A certificate authority made for one test process, and a server certificate it signed for the
// given hosts. Nothing outside the process's own namespace trusts the authority.
struct Certificados {
    std::filesystem::path autoridad;
    std::filesystem::path certificado;
    std::filesystem::path llave;
};

Certificados crear_certificados(const std::filesystem::path& carpeta,
                                const std::vector<std::string>& hosts);

}  // namespace caja::entera
