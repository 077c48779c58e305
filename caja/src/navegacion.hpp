#pragma once

// What the window "caja" lets its page reach: the point of sale, the payment provider and one
// return path stay in the window, the identity provider's sign-in opens as a popup, every other
// web address goes to the user's own programs, and the rest is refused.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "caja/src/marco/aplicacion.hpp"
#include "comun/url/url.hpp"

namespace caja {

struct DecisionDeNavegacion {
    enum class Tipo {
        Adentro,     // load it in the window
        Afuera,      // hand it to the system's default handler
        AppExterna,  // a mailto or tel address asked for as a new window: handed over too
        Ventana,     // let the webview open it as its popup
        Bloquear,    // refuse silently
        Rechazar,    // refuse and log the scheme
    };

    Tipo tipo;
    // The refused scheme, for Rechazar.
    std::string esquema;

    bool operator==(const DecisionDeNavegacion&) const = default;
};

// Decides from the address alone; nueva tells a new-window request from a navigation of the
// window. Pure: no log line, no side effect.
DecisionDeNavegacion decidir_navegacion(std::string_view destino, const comun::Url& url_caja,
                                        bool nueva);

// The store API host paired with the point of sale's host, when it is a known one.
std::optional<std::string_view> host_de_api(const comun::Url& url_caja);

// Whether url has a host and it equals host byte for byte.
bool mismo_host(const comun::Url& url, std::string_view host);

// Hands an http, https, mailto or tel address to the user's default handler, with its log lines;
// returns once it is on its way, before the desktop has taken it.
void abrir_fuera(marco::Aplicacion& aplicacion, const comun::Url& url);

// The window's two hooks. Each holds its own copy of the point of sale's address and a weak hold
// on the application, through which addresses go out.
std::function<bool(const std::string&)> manejador_de_navegacion(
    std::weak_ptr<marco::Aplicacion> aplicacion, comun::Url url_caja);
std::function<marco::DecisionDeVentanaNueva(const std::string&)> manejador_de_ventana_nueva(
    std::weak_ptr<marco::Aplicacion> aplicacion, comun::Url url_caja);

// What the hooks do with one address: whether the navigation goes on, and whether the popup may
// open.
bool al_navegar(marco::Aplicacion& aplicacion, const comun::Url& url_caja,
                const std::string& destino);
marco::DecisionDeVentanaNueva al_pedir_ventana_nueva(marco::Aplicacion& aplicacion,
                                                     const comun::Url& url_caja,
                                                     const std::string& destino);

}  // namespace caja
