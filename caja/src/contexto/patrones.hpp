#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "comun/url/url.hpp"

namespace caja::contexto {

// A shell-style glob matched against a window's whole label.
class PatronDeVentana {
  public:
    explicit PatronDeVentana(std::string patron) : patron_(std::move(patron)) {}

    const std::string& texto() const { return patron_; }
    bool coincide(std::string_view etiqueta) const;

  private:
    std::string patron_;
};

// Every page of one origin: a URL matches when its scheme, host and port are the origin's,
// whatever its path, query and fragment. The origin's text is kept as given.
class PatronDeOrigen {
  public:
    // texto must be an origin: scheme, host and optional port, at most "/" for a path, and no
    // user, password, query or fragment.
    static std::expected<PatronDeOrigen, std::string> compilar(std::string_view texto);

    const std::string& texto() const { return texto_; }
    bool coincide(const comun::Url& url) const;

  private:
    PatronDeOrigen() = default;

    std::string texto_;
    std::string esquema_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> puerto_;
};

}  // namespace caja::contexto
