#include "caja/src/marco/gtk/puente.hpp"

#include <optional>
#include <utility>

#include "caja/src/marco/gtk/guion_de_llegada.hpp"
#include "caja/src/marco/gtk/mensajes_del_puente.hpp"
#include "caja/src/marco/gtk/proteger.hpp"
#include "comun/json/escritor.hpp"

namespace caja::marco::gtk {

namespace {

struct DatosDelPuente {
    std::shared_ptr<const ServiciosDelPuente> servicios;
    std::string etiqueta;
};

// A call as the web extension sent it.
struct LlamadaRecibida {
    std::string comando;
    std::string argumentos;
    std::string url;
    bool dominio_sin_asignar = false;
};

std::string texto_de_bytes(GVariant* bytes) {
    gsize largo = 0;
    const auto* datos = static_cast<const char*>(g_variant_get_fixed_array(bytes, &largo, 1));
    return std::string(datos, largo);
}

std::optional<LlamadaRecibida> leer_llamada(WebKitUserMessage* mensaje) {
    GVariant* parametros = webkit_user_message_get_parameters(mensaje);
    if (std::string_view(webkit_user_message_get_name(mensaje)) != LLAMADA_DEL_PUENTE ||
        parametros == nullptr ||
        !g_variant_is_of_type(parametros, G_VARIANT_TYPE(FORMA_DE_LA_LLAMADA))) {
        return std::nullopt;
    }
    GVariant* comando = nullptr;
    GVariant* argumentos = nullptr;
    const char* url = nullptr;
    gboolean dominio_sin_asignar = FALSE;
    g_variant_get(parametros, "(@ay@ay&sb)", &comando, &argumentos, &url, &dominio_sin_asignar);
    LlamadaRecibida llamada{.comando = texto_de_bytes(comando),
                            .argumentos = texto_de_bytes(argumentos),
                            .url = url,
                            .dominio_sin_asignar = dominio_sin_asignar != FALSE};
    g_variant_unref(comando);
    g_variant_unref(argumentos);
    return llamada;
}

// The reply's parameters: the value as JSON text, or the error text.
GVariant* respuesta_de(const Respuesta& respuesta) {
    auto* texto = new std::string(respuesta.ok ? comun::json::escribir_json(respuesta.valor)
                                               : respuesta.error);
    GBytes* bytes = g_bytes_new_with_free_func(
        texto->data(), texto->size(),
        [](gpointer propio) { delete static_cast<std::string*>(propio); }, texto);
    GVariant* variante = g_variant_new(
        "(b@ay)", respuesta.ok, g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE));
    g_bytes_unref(bytes);
    return variante;
}

// What waits for an answer to reach the page, until a script sent after it has run there or
// the time is up.
struct Llegada {
    std::shared_ptr<void> tras_llegar;
};

// However the page's web process fares, the restart the answer carries comes by then.
constexpr guint LIMITE_DE_LA_LLEGADA_MS = 5000;

gboolean al_vencer_la_llegada(gpointer datos) {
    (*static_cast<std::shared_ptr<Llegada>*>(datos))->tras_llegar.reset();
    return G_SOURCE_REMOVE;
}

// Once a script sent after the answer has run, the page has had the answer and its promise has
// gone on with it.
void esperar_la_llegada(WebKitWebView* vista, std::shared_ptr<void> tras_llegar) {
    if (vista == nullptr) {
        return;
    }
    auto llegada = std::make_shared<Llegada>(Llegada{std::move(tras_llegar)});
    g_timeout_add_full(G_PRIORITY_DEFAULT, LIMITE_DE_LA_LLEGADA_MS, al_vencer_la_llegada,
                       new std::shared_ptr<Llegada>(llegada), [](gpointer datos) {
                           delete static_cast<std::shared_ptr<Llegada>*>(datos);
                       });
    al_volver_el_guion(vista, [llegada = std::move(llegada)] { llegada->tras_llegar.reset(); });
}

// The message a call came in and the view it came from, until its reply goes back; WebKit's
// objects are let go of on the main thread only (with the loop gone the process is ending and
// takes them along).
struct MensajePendiente {
    WebKitUserMessage* mensaje;
    GWeakRef vista;
    std::shared_ptr<HiloPrincipal> hilo;

    MensajePendiente(WebKitUserMessage* recibido, WebKitWebView* origen,
                     std::shared_ptr<HiloPrincipal> principal)
        : mensaje(WEBKIT_USER_MESSAGE(g_object_ref(recibido))), hilo(std::move(principal)) {
        g_weak_ref_init(&vista, origen);
    }
    MensajePendiente(const MensajePendiente&) = delete;
    MensajePendiente& operator=(const MensajePendiente&) = delete;
    ~MensajePendiente() {
        g_weak_ref_clear(&vista);
        if (hilo->es_el_actual()) {
            g_object_unref(mensaje);
        }
    }

    void contestar(GVariant* parametros, std::shared_ptr<void> tras_llegar) {
        webkit_user_message_send_reply(mensaje,
                                       webkit_user_message_new(LLAMADA_DEL_PUENTE, parametros));
        if (tras_llegar) {
            auto* viva = static_cast<WebKitWebView*>(g_weak_ref_get(&vista));
            esperar_la_llegada(viva, std::move(tras_llegar));
            if (viva != nullptr) {
                g_object_unref(viva);
            }
        }
    }
};

EntregaDeRespuesta entrega_para(WebKitUserMessage* mensaje, WebKitWebView* vista,
                                const std::shared_ptr<HiloPrincipal>& hilo) {
    auto pendiente = std::make_shared<MensajePendiente>(mensaje, vista, hilo);
    std::weak_ptr<HiloPrincipal> debil = hilo;
    return [pendiente, debil](Respuesta dada) {
        // Built where the answer is given, so a large answer costs the main thread nothing.
        GVariant* parametros = g_variant_ref_sink(respuesta_de(dada));
        auto principal = debil.lock();
        if (!principal) {
            g_variant_unref(parametros);
            return;
        }
        // An answer given on the main thread itself goes back at once.
        if (principal->es_el_actual()) {
            pendiente->contestar(parametros, std::move(dada.tras_llegar));
            g_variant_unref(parametros);
            return;
        }
        auto publicado =
            principal->publicar([pendiente, parametros, tras_llegar = std::move(dada.tras_llegar)] {
                pendiente->contestar(parametros, tras_llegar);
                g_variant_unref(parametros);
            });
        if (!publicado) {
            g_variant_unref(parametros);
        }
    };
}

gboolean al_recibir(WebKitWebView* vista, WebKitUserMessage* mensaje, gpointer datos) {
    const auto& puente = *static_cast<DatosDelPuente*>(datos);
    std::optional<LlamadaRecibida> recibida = leer_llamada(mensaje);
    if (!recibida) {
        return FALSE;
    }
    OrigenDeLlamada origen{.pagina_local = es_direccion_local(recibida->url),
                           .url = std::move(recibida->url)};
    Llamada llamada(std::move(recibida->comando), puente.etiqueta, std::move(origen),
                    std::move(recibida->argumentos),
                    entrega_para(mensaje, vista, puente.servicios->hilo));
    proteger([&] {
        // A document that has assigned document.domain, even its own host, can be scripted by
        // frames of other origins that assign the same: nothing it sends is its own for sure.
        if (!recibida->dominio_sin_asignar) {
            llamada.rechazar(error_de_permiso(llamada.comando()));
            return;
        }
        despachar_llamada(puente.servicios->contexto, puente.servicios->manejador,
                          std::move(llamada));
    });
    return TRUE;
}

gboolean al_recibir_de_emergente(WebKitWebView*, WebKitUserMessage* mensaje, gpointer) {
    std::optional<LlamadaRecibida> recibida = leer_llamada(mensaje);
    if (!recibida) {
        return FALSE;
    }
    GVariant* parametros = g_variant_ref_sink(
        respuesta_de(Respuesta{.ok = false, .error = error_de_permiso(recibida->comando)}));
    webkit_user_message_send_reply(mensaje,
                                   webkit_user_message_new(LLAMADA_DEL_PUENTE, parametros));
    g_variant_unref(parametros);
    return TRUE;
}

}  // namespace

void conectar_puente(WebKitWebView* vista, std::shared_ptr<const ServiciosDelPuente> servicios,
                     std::string etiqueta) {
    g_signal_connect_data(
        vista, "user-message-received", G_CALLBACK(al_recibir),
        new DatosDelPuente{std::move(servicios), std::move(etiqueta)},
        [](gpointer datos, GClosure*) { delete static_cast<DatosDelPuente*>(datos); },
        GConnectFlags{});
}

void rechazar_llamadas(WebKitWebView* vista) {
    g_signal_connect(vista, "user-message-received", G_CALLBACK(al_recibir_de_emergente), nullptr);
}

}  // namespace caja::marco::gtk
