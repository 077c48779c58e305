// The page bridge inside WebKit's web process, loaded there as a web extension. It gives the
// top-level document of every page window.vorbelCaja and sends each call from that page to exactly
// its own webview, so a call is always told apart by the view it really comes from: a popup,
// which shares the web process (and would share any user script or script-message handler of its
// opener), sends to its own view, never to its opener's.
//
// The web process is not built with the program's sanitizers, so this library is not either, and
// it uses nothing of the program's other libraries.

#include <sys/random.h>
#include <webkit2/webkit-web-extension.h>

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "caja/src/marco/gtk/extension/guiones.hpp"
#include "caja/src/marco/gtk/extension/navegacion_en_la_pagina.hpp"
#include "caja/src/marco/gtk/mensajes_del_puente.hpp"

namespace {

using caja::marco::gtk::FORMA_DE_LA_RESPUESTA;
using caja::marco::gtk::LLAMADA_DEL_PUENTE;
using caja::marco::gtk::MUNDO_DEL_PUENTE;

// Every call settles: one that cannot leave the page, or whose reply the window did not give in
// the reply's shape, is refused with these.
constexpr const char* SIN_DIRECCION = "the call was not sent: the document's address is unreadable";
constexpr const char* RESPUESTA_DEFORME = "the window's reply is not in the expected shape";

// The bridge's own script world: where it reads the document, out of the page scripts' reach.
WebKitScriptWorld* mundo_del_puente = nullptr;

// The name of the mark that document.domain's setter leaves on a document it assigns: random for
// each web process, so no page knows it beforehand.
std::string marca_de_dominio;

template <class T>
struct Soltar {
    void operator()(T* objeto) const { g_object_unref(objeto); }
};
template <class T>
using Propio = std::unique_ptr<T, Soltar<T>>;

Propio<JSCValue> evaluar(JSCContext* contexto, std::string_view codigo) {
    return Propio<JSCValue>(
        jsc_context_evaluate(contexto, codigo.data(), static_cast<gssize>(codigo.size())));
}

// An exception left by a script the bridge ran must not surface in the page's next script.
bool fallo(JSCContext* contexto) {
    if (jsc_context_get_exception(contexto) == nullptr) {
        return false;
    }
    jsc_context_clear_exception(contexto);
    return true;
}

// The top-level document's real address, read in the bridge's own world.
std::optional<std::string> leer_url(WebKitFrame* marco) {
    Propio<JSCContext> contexto(
        webkit_frame_get_js_context_for_script_world(marco, mundo_del_puente));
    Propio<JSCValue> leida = evaluar(contexto.get(), guion("/documento.js"));
    if (fallo(contexto.get()) || !jsc_value_is_string(leida.get())) {
        return std::nullopt;
    }
    char* texto = jsc_value_to_string(leida.get());
    std::string url = texto;
    g_free(texto);
    return url;
}

// Whether the frame's current document has ever assigned document.domain (see dominio.js). The
// mark lies on the page's own view of the document; anything but a plain document counts as
// marked.
bool dominio_asignado(WebKitFrame* marco) {
    Propio<JSCContext> contexto(webkit_frame_get_js_context(marco));
    Propio<JSCValue> global(jsc_context_get_global_object(contexto.get()));
    Propio<JSCValue> documento(jsc_value_object_get_property(global.get(), "document"));
    bool asignado = !jsc_value_is_object(documento.get()) ||
                    jsc_value_object_has_property(documento.get(), marca_de_dominio.c_str());
    return fallo(contexto.get()) || asignado;
}

// A JavaScript string as its UTF-8 bytes, NULs included.
GVariant* bytes_de(JSCValue* texto) {
    GBytes* bytes = jsc_value_to_string_as_bytes(texto);
    GVariant* variante = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE);
    g_bytes_unref(bytes);
    return variante;
}

// The two settling functions of one call, until its reply comes back.
struct LlamadaEnCurso {
    Propio<JSCValue> resolver;
    Propio<JSCValue> rechazar;
};

void llamar(JSCValue* funcion, JSCValue* argumento) {
    Propio<JSCValue> resultado(
        jsc_value_function_call(funcion, JSC_TYPE_VALUE, argumento, G_TYPE_NONE));
    fallo(jsc_value_get_context(funcion));
}

void rechazar_con_texto(JSCValue* rechazar, const char* texto) {
    Propio<JSCValue> error(jsc_value_new_string(jsc_value_get_context(rechazar), texto));
    llamar(rechazar, error.get());
}

void rechazar_con(const LlamadaEnCurso& llamada, GBytes* texto) {
    JSCContext* contexto = jsc_value_get_context(llamada.rechazar.get());
    Propio<JSCValue> error(jsc_value_new_string_from_bytes(contexto, texto));
    llamar(llamada.rechazar.get(), error.get());
}

void asentar(const LlamadaEnCurso& llamada, GVariant* respuesta) {
    gboolean ok = FALSE;
    GVariant* texto = nullptr;
    g_variant_get(respuesta, "(b@ay)", &ok, &texto);
    gsize largo = 0;
    const auto* datos = static_cast<const char*>(g_variant_get_fixed_array(texto, &largo, 1));
    if (ok) {
        JSCContext* contexto = jsc_value_get_context(llamada.resolver.get());
        std::string json(datos, largo);
        Propio<JSCValue> valor(jsc_value_new_from_json(contexto, json.c_str()));
        if (fallo(contexto) || !valor) {
            rechazar_con_texto(llamada.rechazar.get(), RESPUESTA_DEFORME);
        } else {
            llamar(llamada.resolver.get(), valor.get());
        }
    } else {
        GBytes* error = g_bytes_new(datos, largo);
        rechazar_con(llamada, error);
        g_bytes_unref(error);
    }
    g_variant_unref(texto);
}

void al_responder(GObject* pagina, GAsyncResult* resultado, gpointer datos) {
    std::unique_ptr<LlamadaEnCurso> llamada(static_cast<LlamadaEnCurso*>(datos));
    GError* error = nullptr;
    WebKitUserMessage* respuesta =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(pagina), resultado, &error);
    if (respuesta == nullptr) {
        GBytes* texto = g_bytes_new(error->message, std::string_view(error->message).size());
        rechazar_con(*llamada, texto);
        g_bytes_unref(texto);
        g_error_free(error);
        return;
    }
    GVariant* parametros = webkit_user_message_get_parameters(respuesta);
    if (parametros != nullptr &&
        g_variant_is_of_type(parametros, G_VARIANT_TYPE(FORMA_DE_LA_RESPUESTA))) {
        asentar(*llamada, parametros);
    } else {
        rechazar_con_texto(llamada->rechazar.get(), RESPUESTA_DEFORME);
    }
    g_object_unref(respuesta);
}

// What one document's `enviar` knows: its page and its frame, let go of when they go.
struct Canal {
    GWeakRef pagina;
    GWeakRef marco;

    Canal(WebKitWebPage* pagina_propia, WebKitFrame* marco_propio) {
        g_weak_ref_init(&pagina, pagina_propia);
        g_weak_ref_init(&marco, marco_propio);
    }
    Canal(const Canal&) = delete;
    Canal& operator=(const Canal&) = delete;
    ~Canal() {
        g_weak_ref_clear(&pagina);
        g_weak_ref_clear(&marco);
    }
};

void enviar(JSCValue* comando, JSCValue* argumentos, JSCValue* resolver, JSCValue* rechazar,
            gpointer datos) {
    auto* canal = static_cast<Canal*>(datos);
    Propio<WebKitWebPage> pagina(WEBKIT_WEB_PAGE(g_weak_ref_get(&canal->pagina)));
    Propio<WebKitFrame> marco(WEBKIT_FRAME(g_weak_ref_get(&canal->marco)));
    if (!pagina || !marco) {
        rechazar_con_texto(rechazar, "the window shows another document now");
        return;
    }
    // The page's side lets only strings through; a name is never converted.
    if (!jsc_value_is_string(comando)) {
        rechazar_con_texto(rechazar, "command name is not a string");
        return;
    }
    std::optional<std::string> url = leer_url(marco.get());
    if (!url) {
        rechazar_con_texto(rechazar, SIN_DIRECCION);
        return;
    }
    // The shape of FORMA_DE_LA_LLAMADA, with its byte strings given as ready values.
    GVariant* parametros = g_variant_new("(@ay@aysb)", bytes_de(comando), bytes_de(argumentos),
                                         url->c_str(), !dominio_asignado(marco.get()));
    auto* llamada = new LlamadaEnCurso{
        .resolver = Propio<JSCValue>(JSC_VALUE(g_object_ref(resolver))),
        .rechazar = Propio<JSCValue>(JSC_VALUE(g_object_ref(rechazar))),
    };
    webkit_web_page_send_message_to_view(pagina.get(),
                                         webkit_user_message_new(LLAMADA_DEL_PUENTE, parametros),
                                         nullptr, al_responder, llamada);
}

// document.domain's setter, in the page's world of every frame (see dominio.js).
bool vigilar_dominio(JSCContext* contexto) {
    Propio<JSCValue> vigilar = evaluar(contexto, guion("/dominio.js"));
    if (fallo(contexto) || !jsc_value_is_function(vigilar.get())) {
        return false;
    }
    Propio<JSCValue> marca(jsc_value_new_string(contexto, marca_de_dominio.c_str()));
    Propio<JSCValue> resultado(
        jsc_value_function_call(vigilar.get(), JSC_TYPE_VALUE, marca.get(), G_TYPE_NONE));
    return !fallo(contexto);
}

void al_preparar_ventana(WebKitScriptWorld* mundo, WebKitWebPage* pagina, WebKitFrame* marco,
                         gpointer) {
    Propio<JSCContext> contexto(webkit_frame_get_js_context_for_script_world(marco, mundo));
    bool vigilado = vigilar_dominio(contexto.get());
    // Frames get no bridge: only the top-level document of each page, and only with its
    // document.domain watched.
    if (!webkit_frame_is_main_frame(marco) || !vigilado) {
        return;
    }
    Propio<JSCValue> instalar = evaluar(contexto.get(), guion("/pagina.js"));
    if (fallo(contexto.get()) || !jsc_value_is_function(instalar.get())) {
        return;
    }
    Propio<JSCValue> canal(jsc_value_new_function(
        contexto.get(), nullptr, G_CALLBACK(enviar), new Canal(pagina, marco),
        [](gpointer datos) { delete static_cast<Canal*>(datos); }, G_TYPE_NONE, 4, JSC_TYPE_VALUE,
        JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
    llamar(instalar.get(), canal.get());
}

std::string marca_al_azar() {
    std::array<unsigned char, 16> azar{};
    std::size_t leidos = 0;
    while (leidos < azar.size()) {
        ssize_t dados = getrandom(azar.data() + leidos, azar.size() - leidos, 0);
        if (dados > 0) {
            leidos += static_cast<std::size_t>(dados);
        } else if (dados < 0 && errno != EINTR) {
            // No kernel source: GLib's generator, seeded from the system's.
            azar[leidos++] = static_cast<unsigned char>(g_random_int());
        }
    }
    std::string marca = "vorbelCajaDominio";
    for (unsigned char byte : azar) {
        marca += "0123456789abcdef"[byte >> 4];
        marca += "0123456789abcdef"[byte & 0xf];
    }
    return marca;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    marca_de_dominio = marca_al_azar();
    vigilar_navegaciones(extension);
    mundo_del_puente = webkit_script_world_new_with_name(MUNDO_DEL_PUENTE);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(al_preparar_ventana), nullptr);
}
