#include "comun/url/url.hpp"

#include "comun/url/analizador.hpp"
#include "comun/url/esquemas.hpp"

namespace comun {

std::expected<Url, std::string> Url::analizar(std::string_view texto) {
    return AnalizadorDeUrl::analizar(texto);
}

std::optional<std::uint16_t> Url::puerto_efectivo() const {
    return puerto_ ? puerto_ : url::puerto_por_defecto(esquema_);
}

std::string Url::origen() const {
    if (esquema_ == "blob") {
        // A blob address carries the address of whoever made it: "blob:https://host/uuid". Its
        // origin is that address's when it is http or https; a file address's would be opaque.
        const auto interna = analizar(ruta_);
        if (interna && (interna->esquema_ == "http" || interna->esquema_ == "https")) {
            return interna->origen();
        }
        return "null";
    }
    if (!url::es_especial(esquema_) || esquema_ == "file") {
        // Every other origin is opaque; file addresses get one too, as browsers do.
        return "null";
    }
    std::string origen = esquema_ + "://" + *host_;
    if (puerto_) {
        origen += ':' + std::to_string(*puerto_);
    }
    return origen;
}

}  // namespace comun
