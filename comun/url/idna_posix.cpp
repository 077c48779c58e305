#include <idn2.h>

#include <memory>
#include <string>

#include "comun/url/idna.hpp"

namespace comun::url {

// libidn2 maps with the UTS #46 table (nontransitional) and then checks every label by IDNA2008,
// so for international domains it is stricter than the standard in these ways:
// - code points IDNA2008 disallows but UTS #46 keeps (symbols and emoji: "☃.net") are refused;
// - the IDNA2008 hyphen rules apply: no hyphen at the start or end of a label, none in both the
//   third and fourth places ("ab--c");
// - DNS lengths apply: labels of more than 63 bytes and names of more than 255 are refused;
// - code points that libidn2's Unicode tables do not know yet are refused.
// It is laxer nowhere we know of: what it accepts, UTS #46 accepts with the same result.
std::expected<std::string, std::string> dominio_a_ascii_unicode(std::string_view dominio) {
    if (dominio.find('\0') != std::string_view::npos) {
        // libidn2 reads up to the first NUL and would convert only what comes before it.
        return std::unexpected("el host tiene un carácter prohibido");
    }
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
