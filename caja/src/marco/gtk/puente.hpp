#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "caja/src/marco/contexto.hpp"
#include "caja/src/marco/hilo_principal.hpp"
#include "caja/src/marco/puente.hpp"

namespace caja::marco::gtk {

// What every window's bridge shares: the permission and the page store of the context, the
// command handler, and the main thread the answers travel through.
struct ServiciosDelPuente {
    Contexto contexto;
    ManejadorDeComandos manejador;
    std::shared_ptr<HiloPrincipal> hilo;
};

// The page bridge of a labelled window's webview. The web extension gives the top-level document
// window.vorbelCaja.invocar(comando, argumentos) and sends each call to the view of its own page
// only; here the call is checked against the permission with this window's label and the
// document's address, then handed to the command handler, and its answer goes back as the reply
// that settles the page's promise.
void conectar_puente(WebKitWebView* vista, std::shared_ptr<const ServiciosDelPuente> servicios,
                     std::string etiqueta);

// A popup's view: no window the permission names, so every call its page makes is refused before
// any handler sees it.
void rechazar_llamadas(WebKitWebView* vista);

}  // namespace caja::marco::gtk
