// Asks the window, through the page's private socket, about every address the window's own
// document is about to request. The window answers with its navigation hook (which also opens a
// refused address outside and logs it); a refused request is cancelled here, so its site receives
// nothing.

#include "caja/src/marco/gtk/extension/navegacion_en_la_pagina.hpp"

#include <gio/gunixfdlist.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "caja/src/marco/gtk/extension/guiones.hpp"
#include "caja/src/marco/gtk/mensajes_de_navegacion.hpp"

namespace {

using caja::marco::gtk::CANAL_DE_NAVEGACION;
using caja::marco::gtk::DIRECCION_RECHAZADA;
using caja::marco::gtk::es_direccion_web;
using caja::marco::gtk::LARGO_MAXIMO_DE_DIRECCION;
using caja::marco::gtk::leer_con_plazo;
using caja::marco::gtk::PreguntaDeNavegacion;
using caja::marco::gtk::RespuestaDeNavegacion;

// How long a page waits for the window's answer before it takes it as a refusal: the window's
// main loop may be busy handing an address to the desktop.
constexpr int ESPERA_MAXIMA_MS = 10000;

// The world where the link and form listeners run, out of the page scripts' reach.
WebKitScriptWorld* mundo_de_navegacion = nullptr;

// One page's end of its socket and what it has already been told.
struct Guardia {
    int socket = -1;
    std::uint32_t numero = 0;
    // Asked about and allowed before its navigation started: its first request is not asked
    // about again.
    std::string permitida_de_antemano;

    Guardia() = default;
    Guardia(const Guardia&) = delete;
    Guardia& operator=(const Guardia&) = delete;
    ~Guardia() {
        if (socket >= 0) {
            close(socket);
        }
    }
};

bool escribir_todo(int socket, const iovec* partes, int cuantas) {
    msghdr mensaje{};
    iovec copia[2] = {partes[0], partes[1]};
    mensaje.msg_iov = copia;
    mensaje.msg_iovlen = static_cast<size_t>(cuantas);
    while (mensaje.msg_iovlen > 0) {
        ssize_t escrito = sendmsg(socket, &mensaje, MSG_NOSIGNAL);
        if (escrito < 0 && errno == EINTR) {
            continue;
        }
        if (escrito <= 0) {
            return false;
        }
        auto resto = static_cast<size_t>(escrito);
        while (mensaje.msg_iovlen > 0 && resto >= mensaje.msg_iov->iov_len) {
            resto -= mensaje.msg_iov->iov_len;
            ++mensaje.msg_iov;
            --mensaje.msg_iovlen;
        }
        if (mensaje.msg_iovlen > 0) {
            mensaje.msg_iov->iov_base = static_cast<char*>(mensaje.msg_iov->iov_base) + resto;
            mensaje.msg_iov->iov_len -= resto;
        }
    }
    return true;
}

bool leer_respuesta(int socket, RespuestaDeNavegacion& respuesta) {
    return leer_con_plazo(socket, &respuesta, sizeof respuesta, ESPERA_MAXIMA_MS);
}

// Whether the window lets its document load the address. No answer (no window listening, a
// closed socket, a window that takes too long) is a refusal.
bool preguntar(Guardia& guardia, std::string_view url) {
    if (guardia.socket < 0 || url.size() > LARGO_MAXIMO_DE_DIRECCION) {
        return false;
    }
    PreguntaDeNavegacion pregunta{.numero = ++guardia.numero,
                                  .largo = static_cast<std::uint32_t>(url.size())};
    iovec partes[2] = {{&pregunta, sizeof pregunta}, {const_cast<char*>(url.data()), url.size()}};
    if (!escribir_todo(guardia.socket, partes, 2)) {
        return false;
    }
    // An answer to an earlier question that timed out is skipped.
    RespuestaDeNavegacion respuesta{};
    do {
        if (!leer_respuesta(guardia.socket, respuesta)) {
            return false;
        }
    } while (respuesta.numero != pregunta.numero);
    return respuesta.permitida == 1;
}

Guardia* guardia_de(WebKitWebPage* pagina) {
    return static_cast<Guardia*>(g_object_get_data(G_OBJECT(pagina), CANAL_DE_NAVEGACION));
}

// The request of the window's own document, or one of its redirect hops: any other request
// (frames, fetches, images) names another destination or another address. A request to a site
// that is not potentially trustworthy carries no Sec-Fetch-Dest at all.
bool es_del_documento(WebKitWebPage* pagina, WebKitURIRequest* pedido,
                      WebKitURIResponse* redireccion) {
    SoupMessageHeaders* cabeceras = webkit_uri_request_get_http_headers(pedido);
    const char* destino =
        cabeceras != nullptr ? soup_message_headers_get_one(cabeceras, "Sec-Fetch-Dest") : nullptr;
    if (destino != nullptr && std::string_view(destino) != "document") {
        return false;
    }
    const char* del_documento = webkit_web_page_get_uri(pagina);
    // While a hop is decided, the document still names the address that redirected.
    const char* pedida = redireccion != nullptr ? webkit_uri_response_get_uri(redireccion)
                                                : webkit_uri_request_get_uri(pedido);
    return del_documento != nullptr && pedida != nullptr &&
           std::string_view(del_documento) == pedida;
}

// Nothing of the refused request leaves: not its address, not its body.
gboolean rechazar(WebKitURIRequest* pedido) {
    webkit_uri_request_set_uri(pedido, DIRECCION_RECHAZADA);
    return FALSE;
}

gboolean al_enviar(WebKitWebPage* pagina, WebKitURIRequest* pedido, WebKitURIResponse* redireccion,
                   gpointer) {
    Guardia* guardia = guardia_de(pagina);
    if (guardia == nullptr || !es_del_documento(pagina, pedido, redireccion)) {
        return FALSE;
    }
    std::string url = webkit_uri_request_get_uri(pedido);
    if (!es_direccion_web(url)) {
        // The window decides its other addresses itself before they load. A redirect never takes
        // the window off the web: the hop is asked about (a refused scheme gets its log line)
        // and cancelled all the same, so the page that was there stays.
        if (redireccion != nullptr) {
            preguntar(*guardia, url);
            return rechazar(pedido);
        }
        return FALSE;
    }
    if (redireccion == nullptr && url == guardia->permitida_de_antemano) {
        guardia->permitida_de_antemano.clear();
        return FALSE;
    }
    guardia->permitida_de_antemano.clear();
    return preguntar(*guardia, url) ? FALSE : rechazar(pedido);
}

// Hands the window its end of a fresh socket pair; the page keeps the other. Without a socket
// the page asks nobody, and every question is a refusal.
void abrir_canal(WebKitWebPage* pagina) {
    auto* guardia = new Guardia;
    g_object_set_data_full(G_OBJECT(pagina), CANAL_DE_NAVEGACION, guardia,
                           [](gpointer datos) { delete static_cast<Guardia*>(datos); });
    int extremos[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, extremos) != 0) {
        return;
    }
    guardia->socket = extremos[0];
    // The list owns the window's end from here; the message keeps the list.
    GUnixFDList* lista = g_unix_fd_list_new_from_array(&extremos[1], 1);
    WebKitUserMessage* mensaje =
        webkit_user_message_new_with_fd_list(CANAL_DE_NAVEGACION, g_variant_new("()"), lista);
    g_object_unref(lista);
    webkit_web_page_send_message_to_view(pagina, mensaje, nullptr, nullptr, nullptr);
}

void al_crear_pagina(WebKitWebExtension*, WebKitWebPage* pagina, gpointer) {
    abrir_canal(pagina);
    g_signal_connect(pagina, "send-request", G_CALLBACK(al_enviar), nullptr);
}

// What the listeners' `preguntar` knows: its page, let go of when it goes.
struct Pagina {
    GWeakRef pagina;

    explicit Pagina(WebKitWebPage* propia) { g_weak_ref_init(&pagina, propia); }
    Pagina(const Pagina&) = delete;
    Pagina& operator=(const Pagina&) = delete;
    ~Pagina() { g_weak_ref_clear(&pagina); }
};

gboolean preguntar_de_antemano(const char* url, gpointer datos) {
    auto* propia = static_cast<Pagina*>(datos);
    auto* pagina = static_cast<WebKitWebPage*>(g_weak_ref_get(&propia->pagina));
    if (pagina == nullptr) {
        return FALSE;
    }
    gboolean permitida = FALSE;
    if (Guardia* guardia = guardia_de(pagina); guardia != nullptr && url != nullptr) {
        permitida = preguntar(*guardia, url) ? TRUE : FALSE;
        guardia->permitida_de_antemano = permitida ? url : "";
    } else {
        permitida = TRUE;
    }
    g_object_unref(pagina);
    return permitida;
}

void al_preparar_ventana(WebKitScriptWorld*, WebKitWebPage* pagina, WebKitFrame* marco, gpointer) {
    if (!webkit_frame_is_main_frame(marco)) {
        return;
    }
    JSCContext* contexto = webkit_frame_get_js_context_for_script_world(marco, mundo_de_navegacion);
    std::string_view codigo = guion("/enlaces.js");
    JSCValue* instalar =
        jsc_context_evaluate(contexto, codigo.data(), static_cast<gssize>(codigo.size()));
    if (jsc_context_get_exception(contexto) == nullptr && jsc_value_is_function(instalar)) {
        JSCValue* preguntar = jsc_value_new_function(
            contexto, nullptr, G_CALLBACK(preguntar_de_antemano), new Pagina(pagina),
            [](gpointer datos) { delete static_cast<Pagina*>(datos); }, G_TYPE_BOOLEAN, 1,
            G_TYPE_STRING);
        JSCValue* hecho = jsc_value_function_call(instalar, JSC_TYPE_VALUE, preguntar, G_TYPE_NONE);
        g_object_unref(hecho);
        g_object_unref(preguntar);
    }
    // Nothing the listeners' installation left behind may surface in the page's next script.
    jsc_context_clear_exception(contexto);
    g_object_unref(instalar);
    g_object_unref(contexto);
}

}  // namespace

void vigilar_navegaciones(WebKitWebExtension* extension) {
    mundo_de_navegacion = webkit_script_world_new_with_name("vorbel-caja-navegacion");
    g_signal_connect(extension, "page-created", G_CALLBACK(al_crear_pagina), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(al_preparar_ventana), nullptr);
}
