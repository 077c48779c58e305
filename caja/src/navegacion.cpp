/*
 * Decides, from the address alone, where each page navigation or new-window request may go, then
 * carries the decision out. decidir_navegacion parses the text and classifies it into a
 * DecisionDeNavegacion without side effects. al_navegar and al_pedir_ventana_nueva turn that
 * decision into the webview's answer, log refusals, and pass outside addresses to abrir_fuera. The
 * two manejador_ hooks hold the application weakly, so once it is gone every address is refused.
 */
#include "caja/src/navegacion.hpp"

#include <fmt/format.h>

#include "comun/hosts.hpp"
#include "comun/utf8.hpp"
#include "impresora/src/registro.hpp"

namespace caja {

namespace {

using Tipo = DecisionDeNavegacion::Tipo;

// The one path of the store API that may come back into the window: where a card terminal
// returns after a payment.
constexpr std::string_view RUTA_DE_VUELTA = "/terminal/vuelta";
constexpr std::uint16_t PUERTO_HTTPS = 443;

DecisionDeNavegacion decision(Tipo tipo) {
    return DecisionDeNavegacion{.tipo = tipo, .esquema = {}};
}

// Scheme, host and effective port must all match: the point of sale's host on another port is a
// foreign origin.
bool mismo_origen(const comun::Url& a, const comun::Url& b) {
    return a.esquema() == b.esquema() && a.host() == b.host() &&
           a.puerto_efectivo() == b.puerto_efectivo();
}

bool https_en_443(const comun::Url& url) {
    return url.esquema() == "https" && url.puerto_efectivo() == PUERTO_HTTPS;
}

// A payment domain itself or any name under it; a name that merely ends in its letters is not.
bool es_de_pago(const comun::Url& url) {
    if (!https_en_443(url) || !url.host()) {
        return false;
    }
    const std::string& host = *url.host();
    for (std::string_view dominio : comun::hosts::DOMINIOS_DE_PAGO) {
        if (host == dominio) {
            return true;
        }
        // The size check keeps the index in range and the dot marks a label boundary: with dominio
        // "example.com", "pay.example.com" matches but "badexample.com" does not, because the
        // letter before it is 'b'.
        if (host.size() > dominio.size() && host.ends_with(dominio) &&
            host[host.size() - dominio.size() - 1] == '.') {
            return true;
        }
    }
    return false;
}

// Only the one return path, over https on 443, and only on the API host paired with the point of
// sale's host; any other path on that host goes outside, and an unknown point-of-sale host never
// matches.
bool es_vuelta_de_la_terminal(const comun::Url& url, const comun::Url& url_caja) {
    if (!https_en_443(url) || url.ruta() != RUTA_DE_VUELTA) {
        return false;
    }
    auto api = host_de_api(url_caja);
    return api && mismo_host(url, *api);
}

// Order matters: the terminal's return must be checked before the general https rule, or it would
// be sent outside. An http form of the return path is sent outside by the http rule, because the
// return check needs https.
DecisionDeNavegacion decidir_en_la_ventana(const comun::Url& url, const comun::Url& url_caja) {
    const std::string& esquema = url.esquema();
    if (mismo_origen(url, url_caja)) {
        return decision(Tipo::Adentro);
    }
    if (esquema == "about" || esquema == "blob" || esquema == "data") {
        return decision(Tipo::Adentro);
    }
    if (es_de_pago(url)) {
        return decision(Tipo::Adentro);
    }
    if (esquema == "http") {
        return decision(Tipo::Afuera);
    }
    if (es_vuelta_de_la_terminal(url, url_caja)) {
        return decision(Tipo::Adentro);
    }
    if (esquema == "https") {
        return decision(Tipo::Afuera);
    }
    // Only this branch keeps the scheme, so the log line can name it; every other decision has an
    // empty esquema.
    return DecisionDeNavegacion{.tipo = Tipo::Rechazar, .esquema = esquema};
}

// Checked in order: the sign-in host opens as a popup only over https on 443, and every other
// https address, including that host on another port, goes outside. A missing host never equals
// the sign-in host.
DecisionDeNavegacion decidir_ventana_nueva(const comun::Url& url) {
    const std::string& esquema = url.esquema();
    if (esquema == "tel") {
        return decision(Tipo::AppExterna);
    }
    if (esquema == "http") {
        return decision(Tipo::Afuera);
    }
    if (https_en_443(url) && url.host() == comun::hosts::HOST_DE_INICIO_DE_SESION) {
        return decision(Tipo::Ventana);
    }
    // about:blank is let through as a popup; any other about address falls to Bloquear.
    if (esquema == "about" && url.ruta() == "blank") {
        return decision(Tipo::Ventana);
    }
    if (esquema == "https") {
        return decision(Tipo::Afuera);
    }
    if (esquema == "mailto") {
        return decision(Tipo::AppExterna);
    }
    return decision(Tipo::Bloquear);
}

std::optional<comun::Url> analizar(std::string_view texto) {
    // The parser takes UTF-8 only; anything else cannot name a place to go.
    if (!comun::es_utf8_valido(texto)) {
        return std::nullopt;
    }
    auto url = comun::Url::analizar(texto);
    if (!url) {
        return std::nullopt;
    }
    return std::move(*url);
}

}  // namespace

// An empty target is allowed as a popup, because a script may open a blank window and fill it, but
// it is blocked as a navigation. Text that is not UTF-8, or does not parse, is blocked.
DecisionDeNavegacion decidir_navegacion(std::string_view destino, const comun::Url& url_caja,
                                        bool nueva) {
    if (destino.empty()) {
        return decision(nueva ? Tipo::Ventana : Tipo::Bloquear);
    }
    auto url = analizar(destino);
    if (!url) {
        return decision(Tipo::Bloquear);
    }
    return nueva ? decidir_ventana_nueva(*url) : decidir_en_la_ventana(*url, url_caja);
}

// Only the known production and test point-of-sale hosts have an API host; any other host, or
// none, gives nullopt.
std::optional<std::string_view> host_de_api(const comun::Url& url_caja) {
    if (!url_caja.host()) {
        return std::nullopt;
    }
    if (*url_caja.host() == comun::hosts::HOST_CAJA) {
        return comun::hosts::HOST_API;
    }
    if (*url_caja.host() == comun::hosts::HOST_CAJA_PRUEBAS) {
        return comun::hosts::HOST_API_PRUEBAS;
    }
    return std::nullopt;
}

bool mismo_host(const comun::Url& url, std::string_view host) {
    return url.host() && *url.host() == host;
}

void abrir_fuera(marco::Aplicacion& aplicacion, const comun::Url& url) {
    const std::string& esquema = url.esquema();
    if (esquema != "http" && esquema != "https" && esquema != "mailto" && esquema != "tel") {
        return;
    }
    // Only the scheme and host are logged, never the full address; an address with no host, such
    // as mailto, logs "(sin host)".
    std::string host = url.host() ? *url.host() : std::string("(sin host)");
    impresora::registrar_linea(impresora::NIVEL_INFO,
                               fmt::format("Abriendo fuera: esquema={} host={}", esquema, host));
    // Apart from the main loop: the window answers the page's navigation question at once, and
    // the questions after it, however long the desktop takes.
    auto encargada = aplicacion.abrir_fuera_aparte(url.href(), [esquema, host](bool aceptada) {
        if (!aceptada) {
            impresora::registrar_linea(
                impresora::NIVEL_ERROR,
                fmt::format("No se pudo abrir fuera: esquema={} host={}", esquema, host));
        }
    });
    // This failure means the request could not be handed off at all; a refusal that comes later
    // arrives through the callback.
    if (!encargada) {
        impresora::registrar_linea(impresora::NIVEL_ERROR,
                                   fmt::format("No se pudo abrir fuera: esquema={} host={}: {}",
                                               esquema, host, encargada.error()));
    }
}

bool al_navegar(marco::Aplicacion& aplicacion, const comun::Url& url_caja,
                const std::string& destino) {
    DecisionDeNavegacion decidida = decidir_navegacion(destino, url_caja, false);
    switch (decidida.tipo) {
        case Tipo::Adentro:
            return true;
        case Tipo::Afuera:
            // The decision carries no URL, so destino is parsed again; it already parsed once
            // inside decidir_navegacion.
            if (auto url = analizar(destino)) {
                abrir_fuera(aplicacion, *url);
            }
            return false;
        case Tipo::Rechazar:
            impresora::registrar_linea(
                impresora::NIVEL_INFO,
                fmt::format("Navegación rechazada: esquema={}", decidida.esquema));
            return false;
        // Bloquear and any other decision stop the navigation without a log line.
        default:
            return false;
    }
}

marco::DecisionDeVentanaNueva al_pedir_ventana_nueva(marco::Aplicacion& aplicacion,
                                                     const comun::Url& url_caja,
                                                     const std::string& destino) {
    DecisionDeNavegacion decidida = decidir_navegacion(destino, url_caja, true);
    switch (decidida.tipo) {
        case Tipo::Ventana:
            return marco::DecisionDeVentanaNueva::Permitir;
        case Tipo::Afuera:
        case Tipo::AppExterna:
            // mailto and tel popups reach the user's programs this way; the webview still gets
            // Denegar, so no popup opens.
            if (auto url = analizar(destino)) {
                abrir_fuera(aplicacion, *url);
            }
            return marco::DecisionDeVentanaNueva::Denegar;
        default:
            return marco::DecisionDeVentanaNueva::Denegar;
    }
}

std::function<bool(const std::string&)> manejador_de_navegacion(
    std::weak_ptr<marco::Aplicacion> aplicacion, comun::Url url_caja) {
    return [aplicacion = std::move(aplicacion),
            url_caja = std::move(url_caja)](const std::string& destino) {
        // A dead application refuses every navigation, and nothing is opened outside.
        auto viva = aplicacion.lock();
        return viva && al_navegar(*viva, url_caja, destino);
    };
}

std::function<marco::DecisionDeVentanaNueva(const std::string&)> manejador_de_ventana_nueva(
    std::weak_ptr<marco::Aplicacion> aplicacion, comun::Url url_caja) {
    return [aplicacion = std::move(aplicacion),
            url_caja = std::move(url_caja)](const std::string& destino) {
        auto viva = aplicacion.lock();
        if (!viva) {
            return marco::DecisionDeVentanaNueva::Denegar;
        }
        return al_pedir_ventana_nueva(*viva, url_caja, destino);
    };
}

}  // namespace caja
