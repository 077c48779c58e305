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

// The content of a labelled window's webview with the page bridge in it:
// window.vorbelCaja.invocar(comando, argumentos) in the top-level document only, its calls
// checked against the permission with this window's label and the document's address, then
// handed to the command handler; the returned promise settles with the handler's answer.
//
// The calls travel through a script world of their own: the page's scripts cannot reach the
// native channel, nor change the address it reports, and frames other than the top-level one get
// neither the function nor the channel.
WebKitUserContentManager* crear_contenido_con_puente(
    std::shared_ptr<const ServiciosDelPuente> servicios, std::string etiqueta);

// The text an answer reaches the page as: {"ok":true,"valor":…} or {"ok":false,"error":"…"}.
std::string respuesta_para_la_pagina(const Respuesta& respuesta);

}  // namespace caja::marco::gtk
