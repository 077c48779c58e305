/*
 * Compiles the two kinds of pattern the permission rules use. Window labels are matched as globs.
 * Origins are parsed with comun::Url and reduced to scheme, host and port for comparison.
 */
#include "caja/src/contexto/patrones.hpp"

#include <fmt/format.h>

#include "caja/src/contexto/glob.hpp"

namespace caja::contexto {

bool PatronDeVentana::coincide(std::string_view etiqueta) const {
    return coincide_glob(patron_, etiqueta);
}

std::expected<PatronDeOrigen, std::string> PatronDeOrigen::compilar(std::string_view texto) {
    std::expected<comun::Url, std::string> url = comun::Url::analizar(texto);
    if (!url) {
        return std::unexpected(
            fmt::format("el origen \"{}\" no es una dirección: {}", texto, url.error()));
    }
    bool solo_origen = url->origen() != "null" && url->usuario().empty() &&
                       url->contrasena().empty() && (url->ruta().empty() || url->ruta() == "/") &&
                       !url->consulta() && !url->fragmento();
    if (!solo_origen) {
        return std::unexpected(fmt::format("\"{}\" no es un origen", texto));
    }
    PatronDeOrigen patron;
    patron.texto_ = std::string(texto);
    patron.esquema_ = url->esquema();
    patron.host_ = url->host();
    patron.puerto_ = url->puerto();
    return patron;
}

bool PatronDeOrigen::coincide(const comun::Url& url) const {
    // The kept text plays no part in matching; only scheme, host and port are compared.
    return url.esquema() == esquema_ && url.host() == host_ && url.puerto() == puerto_;
}

}  // namespace caja::contexto
