#include <idn2.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "comun/url/idna.hpp"

namespace comun::url {

std::expected<std::string, std::string> dominio_a_ascii_unicode(std::string_view dominio) {
    const std::string entrada(dominio);
    char* salida = nullptr;
    const int codigo = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(entrada.c_str()),
                                      reinterpret_cast<uint8_t**>(&salida), IDN2_NONTRANSITIONAL);
    const std::unique_ptr<char, decltype(&idn2_free)> liberar(salida, idn2_free);
    if (codigo != IDN2_OK) {
        return std::unexpected(std::string("el dominio no se puede pasar a ASCII: ") +
                               idn2_strerror(codigo));
    }
    return std::string(salida);
}

}  // namespace comun::url
