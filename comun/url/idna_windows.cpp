#include <windows.h>

#include <string>

#include "comun/url/idna.hpp"

namespace comun::url {

// Windows converts with its own IdnToAscii, which follows IDNA2003 rather than UTS #46: it maps
// "ß", final sigma and the joiners away (as transitional processing would) and refuses empty
// labels and unassigned code points. Only the window uses addresses, and it is not built for
// Windows yet; this keeps the library whole there.
std::expected<std::string, std::string> dominio_a_ascii_unicode(std::string_view dominio) {
    const std::unexpected<std::string> fallo("el dominio no se puede pasar a ASCII");
    const int largo = static_cast<int>(dominio.size());
    const int anchos =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, dominio.data(), largo, nullptr, 0);
    if (anchos <= 0) {
        return fallo;
    }
    std::wstring ancho(static_cast<std::size_t>(anchos), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, dominio.data(), largo, ancho.data(), anchos);
    const int necesarios = IdnToAscii(0, ancho.data(), anchos, nullptr, 0);
    if (necesarios <= 0) {
        return fallo;
    }
    std::wstring ascii(static_cast<std::size_t>(necesarios), L'\0');
    if (IdnToAscii(0, ancho.data(), anchos, ascii.data(), necesarios) <= 0) {
        return fallo;
    }
    std::string salida;
    for (wchar_t c : ascii) {
        if (c >= 0x80) {
            return fallo;
        }
        salida.push_back(static_cast<char>((c >= L'A' && c <= L'Z') ? c + 32 : c));
    }
    return salida;
}

}  // namespace comun::url
