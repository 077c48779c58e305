/*
 * Parses Semantic Versioning text by peeling pieces off from the right. It takes the build
 * metadata after the first "+", then the pre-release after the first "-" of what remains, then
 * exactly three dot-separated numbers. Helpers check identifier characters and the leading-zero
 * rule, split on a separator, and convert numbers with std::from_chars. Every failure becomes a
 * message naming the text and the reason.
 */
#include "caja/src/contexto/version.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace caja::contexto {

namespace {

bool es_digito(char c) {
    return c >= '0' && c <= '9';
}

bool es_caracter_de_identificador(char c) {
    return es_digito(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool solo_digitos(std::string_view texto) {
    return std::ranges::all_of(texto, es_digito);
}

// A numeric identifier: "0", or digits that do not start with "0".
bool es_numerico_valido(std::string_view texto) {
    return !texto.empty() && solo_digitos(texto) && (texto.size() == 1 || texto.front() != '0');
}

// Keeps empty pieces, which the callers then reject. "1..2" splits into "1", "" and "2", and an
// empty text gives one empty piece.
std::vector<std::string_view> partir(std::string_view texto, char separador) {
    std::vector<std::string_view> partes;
    std::size_t inicio = 0;
    while (true) {
        std::size_t fin = texto.find(separador, inicio);
        // When fin is npos, substr takes the rest of the text.
        partes.push_back(texto.substr(inicio, fin - inicio));
        if (fin == std::string_view::npos) {
            return partes;
        }
        inicio = fin + 1;
    }
}

std::optional<std::uint64_t> numero(std::string_view texto) {
    if (!es_numerico_valido(texto)) {
        return std::nullopt;
    }
    std::uint64_t valor = 0;
    // from_chars reports values beyond 2^64−1 as an error, so an overflowing number is refused
    // rather than wrapped.
    auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (error != std::errc{} || fin != texto.data() + texto.size()) {
        return std::nullopt;
    }
    return valor;
}

// Pre-release identifiers are alphanumeric or numeric without leading zeros; build identifiers
// only need to be non-empty alphanumerics (leading zeros allowed).
bool identificadores_validos(std::string_view texto, bool ceros_a_la_izquierda_permitidos) {
    for (std::string_view identificador : partir(texto, '.')) {
        if (identificador.empty() ||
            !std::ranges::all_of(identificador, es_caracter_de_identificador)) {
            return false;
        }
        // For pre-release identifiers, "01" is refused, but "0a" passes because it is not all
        // digits.
        if (!ceros_a_la_izquierda_permitidos && solo_digitos(identificador) &&
            !es_numerico_valido(identificador)) {
            return false;
        }
    }
    return true;
}

std::string fallo(std::string_view texto, std::string_view motivo) {
    return fmt::format("la versión \"{}\" no es válida: {}", texto, motivo);
}

}  // namespace

std::expected<VersionSemantica, std::string> analizar_version(std::string_view texto) {
    std::string_view resto = texto;
    VersionSemantica version;

    // Build metadata is split off first because it may itself contain "-". For example,
    // "1.0.0+build-7" keeps "build-7" as build metadata.
    std::size_t mas = resto.find('+');
    if (mas != std::string_view::npos) {
        // A "+" with nothing after it leaves an empty identifier, which is refused.
        version.compilacion = resto.substr(mas + 1);
        resto = resto.substr(0, mas);
        if (!identificadores_validos(version.compilacion, true)) {
            return std::unexpected(fallo(texto, "metadatos de compilación mal formados"));
        }
    }
    // The first "-" starts the pre-release, and later hyphens belong to it: "1.0.0-rc-1" gives
    // "rc-1".
    std::size_t guion = resto.find('-');
    if (guion != std::string_view::npos) {
        version.previa = resto.substr(guion + 1);
        resto = resto.substr(0, guion);
        if (!identificadores_validos(version.previa, false)) {
            return std::unexpected(fallo(texto, "versión previa mal formada"));
        }
    }

    std::vector<std::string_view> numeros = partir(resto, '.');
    if (numeros.size() != 3) {
        return std::unexpected(fallo(texto, "se esperaban tres números separados por \".\""));
    }
    std::optional<std::uint64_t> mayor = numero(numeros[0]);
    std::optional<std::uint64_t> menor = numero(numeros[1]);
    std::optional<std::uint64_t> parche = numero(numeros[2]);
    if (!mayor || !menor || !parche) {
        return std::unexpected(fallo(texto, "número mal formado"));
    }
    version.mayor = *mayor;
    version.menor = *menor;
    version.parche = *parche;
    return version;
}

}  // namespace caja::contexto
