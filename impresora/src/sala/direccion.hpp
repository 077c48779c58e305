#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace impresora {

// Where one relay connection goes, taken apart for the socket and the upgrade request.
struct DireccionDeSala {
    std::string esquema;    // as written: "wss", "ws" or anything else (refused at the handshake)
    std::string host;       // as written, for the name lookup, the TLS name check and SNI
    std::string autoridad;  // host and port as written: the Host header
    std::uint16_t puerto = 0;
    std::string destino;  // path and query of the upgrade request; it carries the ticket

    bool operator==(const DireccionDeSala&) const = default;
};

// Whether the address can go onto a request line as it stands: no control character and no
// blank, which the URL parser would not keep as typed and which would split or end the line.
bool direccion_escribible(std::string_view direccion);

// Bytes outside A-Z a-z 0-9 - . _ ~ become "%" and two upper-case hex digits.
std::string codificar_para_url(std::string_view bytes);

// The text without any of its trailing '/'.
std::string_view sin_barras_finales(std::string_view direccion);

// The ticket request's address: api without its trailing '/' plus "/agente/boleto".
std::string direccion_de_boleto(std::string_view api);

// The relay address "{sala}/v1/conectar?boleto={ticket}" taken apart. The port is the one
// written after the host (a leading '+' allowed), else 443 for "wss" and 80 for anything else.
// Error, without the ticket in it: an address with no host, with a port that does not read, or
// that is not `direccion_escribible`.
std::expected<DireccionDeSala, std::string> direccion_de_sala(std::string_view sala,
                                                              std::string_view boleto);

}  // namespace impresora
