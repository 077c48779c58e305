#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace caja::marco::gtk {

using AlmacenDePaginas = std::function<std::optional<std::string>(std::string_view ruta)>;

// Serves the page store at the application's own origin: each request asks the store for its path
// ("/" is "/index.html"), which expands the stored page; a path the store does not hold gets 404.
void servir_pagina_local(WebKitWebContext* contexto_web, AlmacenDePaginas almacen);

// The content type a page is served with, by the ending of its path.
std::string_view tipo_de_contenido(std::string_view ruta);

}  // namespace caja::marco::gtk
