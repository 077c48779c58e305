/*
 * Turns the host part of an address into its serialised form. A bracketed input goes to the IPv6
 * parser and its compressed serialiser. An opaque host gets a forbidden-character check and C0
 * percent-encoding. Any other host is percent-decoded and converted to ASCII, then parsed as IPv4
 * when its last label looks numeric. Failures come back as error texts.
 */
#include "comun/url/host.hpp"
#include "comun/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "comun/url/idna.hpp"
#include "comun/url/porcentaje.hpp"

namespace comun::url {

namespace {

using Ipv6 = std::array<std::uint16_t, 8>;

bool es_digito(char c) {
    return c >= '0' && c <= '9';
}

bool es_hex(char c) {
    return es_digito(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char minuscula(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool es_prohibido_en_host(char c) {
    // The explicit length of 17 is needed because the list starts with a NUL byte, which would
    // otherwise end the literal at once; '%' is not in it, so opaque hosts keep their escapes.
    constexpr std::string_view kProhibidos{"\0\t\n\r #/:<>?@[\\]^|", 17};
    return kProhibidos.find(c) != std::string_view::npos;
}

bool es_prohibido_en_dominio(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Domains also refuse C0 controls, '%' and DEL, so a '%' that percent-decoding left in place,
    // as in "a%zz", makes the host fail.
    return es_prohibido_en_host(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

std::vector<std::string_view> partir_en_puntos(std::string_view texto) {
    std::vector<std::string_view> partes;
    std::size_t inicio = 0;
    for (;;) {
        const std::size_t punto = texto.find('.', inicio);
        // There is always at least one part, empty ones included: "a..b." gives a, empty, b,
        // empty. When find gives npos the subtraction wraps, and substr takes the rest.
        partes.push_back(texto.substr(inicio, punto - inicio));
        if (punto == std::string_view::npos) {
            return partes;
        }
        inicio = punto + 1;
    }
}

// An IPv4 part in decimal, octal ("0" in front) or hexadecimal ("0x" in front); "0x" alone is 0.
// Values past 2^32 are all too big for any place, so they saturate instead of overflowing.
std::optional<std::uint64_t> numero_ipv4(std::string_view parte) {
    if (parte.empty()) {
        return std::nullopt;
    }
    unsigned base = 10;
    // The hex prefix is tested first, so "0x10" is 16 and "010" is octal 8; a lone "0" stays
    // decimal, since the octal branch needs two characters.
    if (parte.size() >= 2 && parte[0] == '0' && (parte[1] == 'x' || parte[1] == 'X')) {
        parte.remove_prefix(2);
        base = 16;
    } else if (parte.size() >= 2 && parte[0] == '0') {
        parte.remove_prefix(1);
        base = 8;
    }
    // Capping at 2^40 keeps valor * base + digit below 2^45, far from 64-bit overflow, and a
    // capped value still fails every later range check.
    constexpr std::uint64_t kTope = std::uint64_t{1} << 40;
    std::uint64_t valor = 0;
    for (char c : parte) {
        const bool valido =
            base == 16 ? es_hex(c) : (c >= '0' && c < static_cast<char>('0' + base));
        if (!valido) {
            return std::nullopt;
        }
        valor = std::min(kTope, valor * base + static_cast<unsigned>(valor_hex(c)));
    }
    return valor;
}

bool termina_en_numero(std::string_view texto) {
    auto partes = partir_en_puntos(texto);
    // A trailing dot does not count, so "1.2.3.4." is judged by "4"; an empty text gives false.
    if (partes.back().empty()) {
        if (partes.size() == 1) {
            return false;
        }
        partes.pop_back();
    }
    const std::string_view ultima = partes.back();
    // All-digit labels count even where octal parsing refuses them, so "09" is numeric here and
    // then fails as IPv4, while "0x1g" is not numeric and stays a domain.
    if (!ultima.empty() && std::all_of(ultima.begin(), ultima.end(), es_digito)) {
        return true;
    }
    return numero_ipv4(ultima).has_value();
}

std::expected<std::uint32_t, std::string> analizar_ipv4(std::string_view texto) {
    auto partes = partir_en_puntos(texto);
    if (partes.back().empty() && partes.size() > 1) {
        partes.pop_back();
    }
    if (partes.size() > 4) {
        return std::unexpected("la dirección IPv4 tiene más de cuatro partes");
    }
    std::vector<std::uint64_t> numeros;
    for (std::string_view parte : partes) {
        const auto numero = numero_ipv4(parte);
        if (!numero) {
            return std::unexpected("la dirección IPv4 tiene una parte que no es un número");
        }
        numeros.push_back(*numero);
    }
    const std::uint64_t ultima = numeros.back();
    numeros.pop_back();
    if (std::any_of(numeros.begin(), numeros.end(), [](std::uint64_t n) { return n > 255; }) ||
        ultima >= (std::uint64_t{1} << (8 * (5 - (numeros.size() + 1))))) {
        return std::unexpected("la dirección IPv4 tiene una parte fuera de rango");
    }
    std::uint64_t direccion = ultima;
    for (std::size_t i = 0; i < numeros.size(); ++i) {
        // Earlier parts take the high bytes in order: "0x7f.1" gives 0x7f << 24 plus 1, serialised
        // as 127.0.0.1.
        direccion += numeros[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(direccion);
}

std::string serializar_ipv4(std::uint32_t direccion) {
    std::string salida;
    for (int desplazamiento = 24; desplazamiento >= 0; desplazamiento -= 8) {
        salida += std::to_string((direccion >> desplazamiento) & 0xFF);
        if (desplazamiento > 0) {
            salida.push_back('.');
        }
    }
    return salida;
}

// The dotted tail of an IPv6 address ("::ffff:1.2.3.4"): exactly four decimal parts without
// leading zeros, each at most 255, filling two pieces.
std::expected<void, std::string> ipv4_en_ipv6(std::string_view texto, std::size_t& i,
                                              Ipv6& direccion, std::size_t& pieza) {
    const std::unexpected<std::string> invalida("la dirección IPv4 dentro de la IPv6 es inválida");
    if (pieza > 6) {
        return invalida;
    }
    int vistos = 0;
    while (i < texto.size()) {
        if (vistos > 0) {
            if (texto[i] != '.' || vistos >= 4) {
                return invalida;
            }
            ++i;
        }
        // Each part must start with a digit, so an empty part or a trailing dot, as in "::1.2.3.",
        // fails.
        if (i >= texto.size() || !es_digito(texto[i])) {
            return invalida;
        }
        std::optional<int> parte;
        while (i < texto.size() && es_digito(texto[i])) {
            const int cifra = texto[i] - '0';
            if (!parte) {
                parte = cifra;
            } else if (*parte == 0) {
                return invalida;
            } else {
                parte = *parte * 10 + cifra;
            }
            if (*parte > 255) {
                return invalida;
            }
            ++i;
        }
        // Two decimal parts make one 16-bit piece, the first as its high byte: "1.2" gives 0x0102.
        direccion[pieza] = static_cast<std::uint16_t>(direccion[pieza] * 0x100 + *parte);
        ++vistos;
        if (vistos == 2 || vistos == 4) {
            ++pieza;
        }
    }
    if (vistos != 4) {
        return invalida;
    }
    return {};
}

std::expected<Ipv6, std::string> analizar_ipv6(std::string_view texto) {
    Ipv6 direccion{};
    std::size_t pieza = 0;
    std::optional<std::size_t> compresion;
    std::size_t i = 0;
    const auto en = [&](std::size_t k) { return k < texto.size() ? texto[k] : '\0'; };
    const auto fin = [&] { return i >= texto.size(); };
    if (en(0) == ':') {
        if (en(1) != ':') {
            return std::unexpected("la dirección IPv6 empieza con un solo \":\"");
        }
        i = 2;
        // A leading "::" leaves piece 0 zero and records 1 as the first piece to be moved to the
        // end later.
        compresion = ++pieza;
    }
    while (!fin()) {
        if (pieza == 8) {
            return std::unexpected("la dirección IPv6 tiene más de ocho partes");
        }
        // A ':' at the start of a piece can only be the second half of "::", because a separating
        // colon is consumed after each piece below.
        if (texto[i] == ':') {
            if (compresion) {
                return std::unexpected("la dirección IPv6 tiene más de un \"::\"");
            }
            ++i;
            compresion = ++pieza;
            continue;
        }
        unsigned valor = 0;
        std::size_t largo = 0;
        while (largo < 4 && !fin() && es_hex(texto[i])) {
            valor = valor * 0x10 + static_cast<unsigned>(valor_hex(texto[i]));
            ++i;
            ++largo;
        }
        if (!fin() && texto[i] == '.') {
            if (largo == 0) {
                return std::unexpected("la dirección IPv4 dentro de la IPv6 es inválida");
            }
            // Rewinds over the digits read as hex so the dotted tail is re-read as decimal; that
            // tail must end the address.
            i -= largo;
            auto resultado = ipv4_en_ipv6(texto, i, direccion, pieza);
            if (!resultado) {
                return std::unexpected(resultado.error());
            }
            break;
        }
        if (!fin() && texto[i] == ':') {
            ++i;
            // A final single colon is refused, so "1::2:" fails, while a closing "::" is read as a
            // compression.
            if (fin()) {
                return std::unexpected("la dirección IPv6 termina en \":\"");
            }
        } else if (!fin()) {
            return std::unexpected("la dirección IPv6 tiene un carácter inválido");
        }
        direccion[pieza] = static_cast<std::uint16_t>(valor);
        ++pieza;
    }
    if (compresion) {
        // Moves the pieces after "::" to the end; the ones in between stay zero.
        std::size_t cambios = pieza - *compresion;
        pieza = 7;
        while (pieza != 0 && cambios > 0) {
            // For "1::2" compresion is 2 and the 2 lands in piece 2, so one swap moves it to piece
            // 7, giving 1:0:0:0:0:0:0:2.
            std::swap(direccion[pieza], direccion[*compresion + cambios - 1]);
            --pieza;
            --cambios;
        }
    } else if (pieza != 8) {
        return std::unexpected("la dirección IPv6 tiene menos de ocho partes");
    }
    return direccion;
}

// Compressed form: the first longest run of two or more zero pieces becomes "::".
std::string serializar_ipv6(const Ipv6& direccion) {
    std::optional<std::size_t> compresion;
    // Starting at 1 leaves a lone zero piece uncompressed, and the strict comparison keeps the
    // first of equally long runs.
    std::size_t mejor = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && direccion[j] == 0) {
            ++j;
        }
        if (j - i > mejor) {
            mejor = j - i;
            compresion = i;
        }
        i = (j == i) ? i + 1 : j;
    }
    std::string salida = "[";
    constexpr std::string_view kHex = "0123456789abcdef";
    for (std::size_t i = 0; i < 8; ++i) {
        if (compresion && i == *compresion) {
            // The piece before the run has already added its ':', so one more is enough; a run at
            // the start needs both.
            salida += (i == 0) ? "::" : ":";
            // Skips the rest of the run; a run reaching piece 7 ends the loop here, giving forms
            // such as "[1::]".
            i += mejor - 1;
            continue;
        }
        std::string pieza;
        unsigned valor = direccion[i];
        do {
            pieza.insert(pieza.begin(), kHex[valor & 0xF]);
            valor >>= 4;
        } while (valor != 0);
        salida += pieza;
        if (i != 7) {
            salida.push_back(':');
        }
    }
    salida.push_back(']');
    return salida;
}

std::expected<std::string, std::string> analizar_host_opaco(std::string_view entrada) {
    if (std::any_of(entrada.begin(), entrada.end(), es_prohibido_en_host)) {
        return std::unexpected("el host tiene un carácter prohibido");
    }
    // Only C0 controls and bytes above 0x7E are percent-encoded, and existing escapes pass
    // unchanged.
    return codificar(entrada, ConjuntoDeCodificacion::ControlC0);
}

bool alguna_etiqueta_xn(std::string_view dominio) {
    for (std::string_view etiqueta : partir_en_puntos(dominio)) {
        if (etiqueta.size() >= 4 && minuscula(etiqueta[0]) == 'x' &&
            minuscula(etiqueta[1]) == 'n' && etiqueta[2] == '-' && etiqueta[3] == '-') {
            return true;
        }
    }
    return false;
}

std::expected<std::string, std::string> dominio_a_ascii(std::string_view dominio) {
    const bool es_ascii = std::all_of(dominio.begin(), dominio.end(),
                                      [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string resultado;
    if (es_ascii && !alguna_etiqueta_xn(dominio)) {
        // A plain ASCII domain is only lowered, whatever ToASCII would say of it: the web relies
        // on that. An "xn--" label is a disguised international one and must decode to a valid
        // label, or "xn--1ug" would smuggle a joiner that the Unicode form is refused for.
        resultado.reserve(dominio.size());
        std::transform(dominio.begin(), dominio.end(), std::back_inserter(resultado), minuscula);
    } else {
        auto ascii = dominio_a_ascii_uts46(dominio);
        if (!ascii) {
            return std::unexpected(ascii.error());
        }
        resultado = std::move(*ascii);
    }
    // The plain branch turns an empty input into an empty result, and the UTS #46 branch leaves
    // this check to its caller.
    if (resultado.empty()) {
        return std::unexpected("el host queda vacío");
    }
    if (std::any_of(resultado.begin(), resultado.end(), es_prohibido_en_dominio)) {
        return std::unexpected("el host tiene un carácter prohibido");
    }
    return resultado;
}

}  // namespace

std::expected<std::string, std::string> analizar_host(std::string_view entrada, bool es_opaco) {
    if (entrada.starts_with('[')) {
        if (!entrada.ends_with(']') || entrada.size() < 2) {
            return std::unexpected("la dirección IPv6 no cierra con \"]\"");
        }
        auto direccion = analizar_ipv6(entrada.substr(1, entrada.size() - 2));
        if (!direccion) {
            return std::unexpected(direccion.error());
        }
        return serializar_ipv6(*direccion);
    }
    if (es_opaco) {
        return analizar_host_opaco(entrada);
    }
    // Decoding comes first so an escaped byte is checked and lowered like a typed one: "%41.com"
    // becomes "a.com".
    auto dominio = dominio_a_ascii(decodificar(entrada));
    if (!dominio) {
        return dominio;
    }
    // Only a numeric last label makes the host an address, so "1.2.3.4.example" stays a domain
    // while "example.4" must parse as IPv4 and fails.
    if (termina_en_numero(*dominio)) {
        auto direccion = analizar_ipv4(*dominio);
        if (!direccion) {
            return std::unexpected(direccion.error());
        }
        return serializar_ipv4(*direccion);
    }
    return dominio;
}

}  // namespace comun::url
