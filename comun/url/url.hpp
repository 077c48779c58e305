#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace comun {

// An absolute URL as the WHATWG URL Standard parses and normalises it
// (https://url.spec.whatwg.org). Only absolute addresses: there is no base URL, no relative
// reference and no setter. Every part is kept as the standard serialises it, so two addresses
// compare part by part, byte for byte.
class Url {
  public:
    // Parses texto as an absolute URL. A text that is not one gives an error text in Spanish
    // (what failed, never a guess at what was meant). The text must be UTF-8.
    static std::expected<Url, std::string> analizar(std::string_view texto);

    // The whole address, serialised.
    const std::string& href() const { return href_; }

    // Lower case, without the colon: "https", "mailto", "about".
    const std::string& esquema() const { return esquema_; }

    // Percent-encoded; empty when the address has none.
    const std::string& usuario() const { return usuario_; }
    const std::string& contrasena() const { return contrasena_; }

    // The host as serialised: lower-case ASCII domains (international names in their xn-- form),
    // dotted-decimal IPv4, IPv6 in brackets, opaque hosts percent-encoded. None when the address
    // has no host at all (mailto:, tel:, about:, data:); a present but empty host ("file:///x")
    // is an empty text.
    const std::optional<std::string>& host() const { return host_; }

    // The port written in the address, unless it is the scheme's default (which the parser drops).
    std::optional<std::uint16_t> puerto() const { return puerto_; }

    // The explicit port, else the scheme's default: 80 http and ws, 443 https and wss, 21 ftp;
    // none for any other scheme without an explicit port.
    std::optional<std::uint16_t> puerto_efectivo() const;

    // The path alone, serialised: "/a/b" for hierarchical paths, the opaque text otherwise
    // ("blank" for about:blank, "a@b" for mailto:a@b).
    const std::string& ruta() const { return ruta_; }

    // Without the leading "?" or "#". None when the address has no "?" (or "#"); an empty text
    // when it has the mark and nothing after it.
    const std::optional<std::string>& consulta() const { return consulta_; }
    const std::optional<std::string>& fragmento() const { return fragmento_; }

    // The serialised origin: "scheme://host[:port]" for http, https, ws, wss and ftp, the inner
    // address's origin for blob: over http or https, "null" for every other (opaque) origin,
    // file: included.
    std::string origen() const;

  private:
    Url() = default;
    friend class AnalizadorDeUrl;

    std::string href_;
    std::string esquema_;
    std::string usuario_;
    std::string contrasena_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> puerto_;
    std::string ruta_;
    std::optional<std::string> consulta_;
    std::optional<std::string> fragmento_;
};

}  // namespace comun
