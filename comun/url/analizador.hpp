#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/url/url.hpp"

namespace comun {

// The basic URL parser of the WHATWG URL Standard without a base URL, state override or encoding
// other than UTF-8: one state machine over the bytes of the input. Every delimiter it looks for is
// ASCII, and each byte of a non-ASCII code point is percent-encoded by itself, so working on UTF-8
// bytes gives what the standard's code-point steps give.
class AnalizadorDeUrl {
  public:
    static std::expected<Url, std::string> analizar(std::string_view texto);

  private:
    enum class Estado {
        InicioDeEsquema,
        Esquema,
        BarrasDeAutoridadEspecial,
        SaltarBarrasDeAutoridad,
        RutaOAutoridad,
        Autoridad,
        Host,
        Puerto,
        Archivo,
        BarraDeArchivo,
        HostDeArchivo,
        InicioDeRuta,
        Ruta,
        RutaOpaca,
        Consulta,
        Fragmento,
    };
    using Paso = std::expected<void, std::string>;
    static constexpr int kFin = -1;

    explicit AnalizadorDeUrl(std::string_view entrada) : entrada_(entrada) {}

    std::expected<Url, std::string> recorrer();
    Paso paso(int c);
    Url construir() const;

    bool especial() const;
    bool resto_empieza_con(std::string_view prefijo) const;
    // The end of a host or path segment: EOF, "/", "?", "#", and "\" in special schemes.
    bool fin_de_autoridad(int c) const;

    Paso inicio_de_esquema(int c);
    Paso esquema(int c);
    Paso barras_de_autoridad_especial(int c);
    Paso saltar_barras_de_autoridad(int c);
    Paso ruta_o_autoridad(int c);
    Paso autoridad(int c);
    Paso host(int c);
    Paso terminar_host(Estado siguiente);
    Paso puerto(int c);
    Paso archivo(int c);
    Paso barra_de_archivo(int c);
    Paso host_de_archivo(int c);
    Paso inicio_de_ruta(int c);
    Paso ruta(int c);
    Paso ruta_opaca(int c);
    Paso consulta(int c);
    Paso fragmento(int c);

    void acortar_ruta();

    std::string_view entrada_;
    std::ptrdiff_t puntero_ = 0;
    Estado estado_ = Estado::InicioDeEsquema;
    std::string bufer_;
    bool arroba_vista_ = false;
    bool dentro_de_corchetes_ = false;
    bool contrasena_vista_ = false;

    std::string esquema_;
    std::string usuario_;
    std::string contrasena_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> puerto_;
    std::vector<std::string> segmentos_;
    std::optional<std::string> ruta_opaca_;
    std::optional<std::string> consulta_;
    std::optional<std::string> fragmento_;
};

}  // namespace comun
