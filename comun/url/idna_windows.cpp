#include <windows.h>

#include <optional>
#include <string>

#include "comun/url/idna.hpp"

namespace comun::url {

namespace {

std::optional<std::wstring> a_ancho(std::string_view texto) {
    const int largo = static_cast<int>(texto.size());
    const int anchos =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, texto.data(), largo, nullptr, 0);
    if (anchos <= 0) {
        return std::nullopt;
    }
    std::wstring ancho(static_cast<std::size_t>(anchos), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, texto.data(), largo, ancho.data(), anchos);
    return ancho;
}

template <typename Conversion>
std::optional<std::wstring> convertir(Conversion conversion, const std::wstring& entrada) {
    const int largo = static_cast<int>(entrada.size());
    const int necesarios = conversion(0, entrada.data(), largo, nullptr, 0);
    if (necesarios <= 0) {
        return std::nullopt;
    }
    std::wstring salida(static_cast<std::size_t>(necesarios), L'\0');
    if (conversion(0, entrada.data(), largo, salida.data(), necesarios) <= 0) {
        return std::nullopt;
    }
    return salida;
}

std::wstring en_minusculas(std::wstring texto) {
    for (wchar_t& c : texto) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c + 32);
        }
    }
    return texto;
}

}  // namespace

// Windows converts with its own IdnToAscii, which follows IDNA2003 rather than UTS #46: it maps
// "ß", final sigma and the joiners away (as transitional processing would) and refuses empty
// labels and code points unassigned in Unicode 3.2 (so most emoji). It passes "xn--" labels
// through unchecked, so those must decode (IdnToUnicode) to a text that converts back to the
// very same labels. So on Windows some international hosts parse otherwise than the standard
// says, which is why the conformance test with the standard's data runs on Linux only. Only the
// window uses addresses, and it is not built for Windows yet; this keeps the library whole there.
std::expected<std::string, std::string> dominio_a_ascii_uts46(std::string_view dominio) {
    const std::unexpected<std::string> fallo("el dominio no se puede pasar a ASCII");
    const auto ancho = a_ancho(dominio);
    if (!ancho) {
        return fallo;
    }
    const auto convertido = convertir(IdnToAscii, *ancho);
    if (!convertido) {
        return fallo;
    }
    // Wine's IdnToUnicode knows the "xn--" prefix in lower case only.
    const std::wstring ascii = en_minusculas(*convertido);
    const auto unicode = convertir(IdnToUnicode, ascii);
    const auto de_vuelta = unicode ? convertir(IdnToAscii, *unicode) : std::nullopt;
    if (!de_vuelta || en_minusculas(*de_vuelta) != ascii) {
        return fallo;
    }
    std::string salida;
    for (wchar_t c : ascii) {
        if (c >= 0x80 || c == L'\0') {
            return fallo;
        }
        salida.push_back(static_cast<char>(c));
    }
    return salida;
}

}  // namespace comun::url
