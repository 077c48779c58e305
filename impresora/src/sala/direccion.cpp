/*
 * Builds the ticket and relay addresses and splits the relay URL into the parts the socket and the
 * upgrade request need. The ticket is percent-encoded before it joins the URL. The authority is
 * cut at the same first "://" and the same first '/', '?' or '#' that host_de_url uses, so both
 * agree on where the host ends.
 */
#include "impresora/src/sala/direccion.hpp"

#include <algorithm>
#include <optional>

#include "comun/entero.hpp"
#include "impresora/src/sala/hosts.hpp"

namespace impresora {

namespace {

constexpr std::string_view SIN_HOST = "La direccion de la sala no sirve: le falta el host";
constexpr std::string_view PUERTO_INVALIDO =
    "La direccion de la sala no sirve: el puerto no se lee";
constexpr std::string_view NO_ESCRIBIBLE =
    "La direccion de la sala no sirve: lleva espacios o caracteres de control";

bool va_tal_cual(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// A port written after the host: decimal, one leading '+' allowed, at most 65535.
std::optional<std::uint16_t> leer_puerto(std::string_view texto) {
    if (texto.starts_with('+')) {
        texto.remove_prefix(1);
    }
    // The '+' is dropped before the digits reach comun::leer_entero_sin_signo with UINT16_MAX as
    // its cap, so "+8080" reads as "8080".
    const auto valor = comun::leer_entero_sin_signo(texto, UINT16_MAX);
    return valor ? std::optional(static_cast<std::uint16_t>(*valor)) : std::nullopt;
}

}  // namespace

bool direccion_escribible(std::string_view direccion) {
    return std::ranges::none_of(direccion, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Space, every control byte and DEL fail; bytes from 0x80 up pass, and so does an empty
        // address.
        return byte <= 0x20 || byte == 0x7F;
    });
}

std::string codificar_para_url(std::string_view bytes) {
    constexpr std::string_view HEX = "0123456789ABCDEF";
    std::string salida;
    salida.reserve(bytes.size() * 3);
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (va_tal_cual(byte)) {
            salida.push_back(c);
        } else {
            salida.push_back('%');
            // High nibble first, then low: byte 0x20 becomes "%20" and byte 0xC3 becomes "%C3".
            salida.push_back(HEX[byte >> 4]);
            salida.push_back(HEX[byte & 0x0F]);
        }
    }
    return salida;
}

std::string_view sin_barras_finales(std::string_view direccion) {
    while (direccion.ends_with('/')) {
        direccion.remove_suffix(1);
    }
    return direccion;
}

std::string direccion_de_boleto(std::string_view api) {
    return std::string(sin_barras_finales(api)) + "/agente/boleto";
}

std::expected<DireccionDeSala, std::string> direccion_de_sala(std::string_view sala,
                                                              std::string_view boleto) {
    // Checked before the URL is built, because every byte of sala lands on the request line
    // without encoding.
    if (!direccion_escribible(sala)) {
        return std::unexpected(std::string(NO_ESCRIBIBLE));
    }
    const std::string url =
        std::string(sin_barras_finales(sala)) + "/v1/conectar?boleto=" + codificar_para_url(boleto);
    const auto partes = host_de_url(url);
    if (!partes) {
        return std::unexpected(std::string(SIN_HOST));
    }
    // host_de_url succeeded, so "://" is present; with no path after the authority, find_first_of
    // returns npos, which min turns into the end of the URL.
    const std::size_t inicio = url.find("://") + 3;
    const std::size_t fin = std::min(url.find_first_of("/?#", inicio), url.size());
    const std::string_view autoridad = std::string_view(url).substr(inicio, fin - inicio);

    DireccionDeSala direccion{
        .esquema = std::string(partes->esquema),
        .host = std::string(partes->host),
        .autoridad = std::string(autoridad),
        .puerto = static_cast<std::uint16_t>(partes->esquema == "wss" ? 443 : 80),
        .destino = url.substr(fin)};
    if (const std::size_t dos_puntos = autoridad.find(':'); dos_puntos != std::string_view::npos) {
        const auto puerto = leer_puerto(autoridad.substr(dos_puntos + 1));
        if (!puerto) {
            return std::unexpected(std::string(PUERTO_INVALIDO));
        }
        direccion.puerto = *puerto;
    }
    if (!direccion.destino.starts_with('/')) {
        direccion.destino.insert(direccion.destino.begin(), '/');
    }
    return direccion;
}

}  // namespace impresora
