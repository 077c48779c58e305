/*
 * Registers a custom URI scheme whose handler asks the page store for each request's path and
 * answers with the body, a status and a content type. The store is moved to the heap and freed by
 * WebKit's destroy callback. The scheme is also marked secure and CORS-enabled.
 */
#include "caja/src/marco/gtk/pagina_local.hpp"

#include <string>
#include <utility>

#include "caja/src/marco/contexto.hpp"

namespace caja::marco::gtk {

namespace {

// The body is wrapped in GBytes and a memory input stream for the response, and this function
// drops its own references once the request is finished.
void responder(WebKitURISchemeRequest* pedido, guint estado, std::string_view tipo,
               std::string_view cuerpo) {
    GBytes* bytes = g_bytes_new(cuerpo.data(), cuerpo.size());
    GInputStream* flujo = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* respuesta =
        webkit_uri_scheme_response_new(flujo, static_cast<gint64>(cuerpo.size()));
    webkit_uri_scheme_response_set_status(respuesta, estado, nullptr);
    std::string tipo_texto(tipo);
    webkit_uri_scheme_response_set_content_type(respuesta, tipo_texto.c_str());
    webkit_uri_scheme_request_finish_with_response(pedido, respuesta);
    g_object_unref(respuesta);
    g_object_unref(flujo);
    g_bytes_unref(bytes);
}

void atender(WebKitURISchemeRequest* pedido, gpointer datos) {
    const auto& almacen = *static_cast<AlmacenDePaginas*>(datos);
    std::string_view uri = webkit_uri_scheme_request_get_uri(pedido);
    std::string ruta = webkit_uri_scheme_request_get_path(pedido);
    // A request for the root, with an empty path or "/", asks the store for "/index.html".
    if (ruta.empty() || ruta == "/") {
        ruta = "/index.html";
    }
    std::optional<std::string> pagina;
    // The store is consulted only for an address es_direccion_local accepts and only when it holds
    // a function; anything else is answered 404 "not found".
    if (es_direccion_local(uri) && almacen) {
        pagina = almacen(ruta);
    }
    if (!pagina) {
        responder(pedido, 404, "text/plain; charset=utf-8", "not found");
        return;
    }
    responder(pedido, 200, tipo_de_contenido(ruta), *pagina);
}

}  // namespace

std::string_view tipo_de_contenido(std::string_view ruta) {
    struct Tipo {
        std::string_view final;
        std::string_view tipo;
    };
    static constexpr Tipo TIPOS[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
    };
    // The first matching ending wins. For example, "/app.js" gets text/javascript, while an ending
    // not in the table, such as "/x.woff", falls through to application/octet-stream.
    for (const Tipo& tipo : TIPOS) {
        if (ruta.ends_with(tipo.final)) {
            return tipo.tipo;
        }
    }
    return "application/octet-stream";
}

void servir_pagina_local(WebKitWebContext* contexto_web, AlmacenDePaginas almacen) {
    std::string esquema(ESQUEMA_LOCAL);
    webkit_web_context_register_uri_scheme(
        contexto_web, esquema.c_str(), atender, new AlmacenDePaginas(std::move(almacen)),
        [](gpointer datos) { delete static_cast<AlmacenDePaginas*>(datos); });
    WebKitSecurityManager* seguridad = webkit_web_context_get_security_manager(contexto_web);
    webkit_security_manager_register_uri_scheme_as_secure(seguridad, esquema.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(seguridad, esquema.c_str());
}

}  // namespace caja::marco::gtk
