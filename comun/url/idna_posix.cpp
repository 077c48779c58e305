#include <unicode/uidna.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "comun/url/idna.hpp"

namespace comun::url {

namespace {

// ICU implements UTS #46 but has no switch for CheckHyphens or VerifyDnsLength: it always checks
// hyphens and DNS lengths (empty labels among them) and reports them with these bits, which the
// standard's settings never raise. Every other bit is a real refusal.
constexpr std::uint32_t kErroresDeGuiones =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
constexpr std::uint32_t kErroresDeLargoDns =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
constexpr std::uint32_t kErroresQueNoCuentan = kErroresDeGuiones | kErroresDeLargoDns;

using Uts46 = std::unique_ptr<UIDNA, decltype(&uidna_close)>;

// UseSTD3ASCIIRules and CheckContextO stay off; the instance is immutable and shared by every
// thread.
const UIDNA* uts46() {
    static const Uts46 instancia = [] {
        UErrorCode estado = U_ZERO_ERROR;
        UIDNA* idna =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &estado);
        return Uts46(U_SUCCESS(estado) ? idna : nullptr, uidna_close);
    }();
    return instancia.get();
}

using Conversion = std::int32_t (*)(const UIDNA*, const char*, std::int32_t, char*, std::int32_t,
                                    UIDNAInfo*, UErrorCode*);

struct Convertido {
    std::string texto;
    std::uint32_t errores = 0;
};

// One whole-name conversion, the buffer grown once when ICU asks for more.
std::expected<Convertido, std::string> convertir(Conversion conversion, std::string_view nombre) {
    const auto largo = static_cast<std::int32_t>(nombre.size());
    std::string salida(nombre.size() + 16, '\0');
    for (;;) {
        UErrorCode estado = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t escritos =
            conversion(uts46(), nombre.data(), largo, salida.data(),
                       static_cast<std::int32_t>(salida.size()), &info, &estado);
        if (estado == U_BUFFER_OVERFLOW_ERROR &&
            static_cast<std::size_t>(escritos) > salida.size()) {
            salida.assign(static_cast<std::size_t>(escritos), '\0');
            continue;
        }
        if (U_FAILURE(estado)) {
            return std::unexpected(std::string("el dominio no se puede pasar a ASCII: ") +
                                   u_errorName(estado));
        }
        salida.resize(static_cast<std::size_t>(escritos));
        return Convertido{std::move(salida), info.errors};
    }
}

bool empieza_con_xn(std::string_view etiqueta) {
    return etiqueta.starts_with("xn--");
}

// Without CheckHyphens UTS #46 still refuses a label that decodes to one starting with "xn--"
// ("xn--xn---jqa"), which ICU reports only as a hyphen in the third and fourth places. ICU
// lowers every label, so decoding the ASCII result shows each label as it was checked.
std::expected<bool, std::string> alguna_etiqueta_decodificada_con_xn(std::string_view ascii) {
    auto unicode = convertir(uidna_nameToUnicodeUTF8, ascii);
    if (!unicode) {
        return std::unexpected(unicode.error());
    }
    std::string_view resto = unicode->texto;
    for (;;) {
        const std::size_t punto = resto.find('.');
        if (empieza_con_xn(resto.substr(0, punto))) {
            return true;
        }
        if (punto == std::string_view::npos) {
            return false;
        }
        resto.remove_prefix(punto + 1);
    }
}

}  // namespace

std::expected<std::string, std::string> dominio_a_ascii_uts46(std::string_view dominio) {
    const std::unexpected<std::string> rechazo("el dominio no se puede pasar a ASCII");
    if (uts46() == nullptr) {
        return std::unexpected("no se pudo preparar la conversión de dominios a ASCII");
    }
    // ICU counts in 32-bit lengths, and the ASCII form of a name can be several times as long.
    if (dominio.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 8)) {
        return rechazo;
    }
    auto ascii = convertir(uidna_nameToASCII_UTF8, dominio);
    if (!ascii) {
        return std::unexpected(ascii.error());
    }
    if ((ascii->errores & ~kErroresQueNoCuentan) != 0) {
        return rechazo;
    }
    if ((ascii->errores & UIDNA_ERROR_HYPHEN_3_4) != 0) {
        const auto con_xn = alguna_etiqueta_decodificada_con_xn(ascii->texto);
        if (!con_xn) {
            return std::unexpected(con_xn.error());
        }
        if (*con_xn) {
            return rechazo;
        }
    }
    return std::move(ascii->texto);
}

}  // namespace comun::url
