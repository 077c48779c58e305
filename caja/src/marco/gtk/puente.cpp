#include "caja/src/marco/gtk/puente.hpp"

#include <utility>

#include "caja/src/marco/gtk/proteger.hpp"
#include "comun/panico.hpp"

namespace caja::marco::gtk {

namespace {

constexpr const char* MUNDO = "vorbel-caja-puente";
constexpr const char* CANAL = "vorbelCaja";

// In the page's world: the function pages call. It only packs the call into an event for the
// bridge's world and settles the promise when the answer event comes back.
constexpr const char* GUION_DE_LA_PAGINA = R"JS((() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, 'vorbelCaja')) return;
  const Evento = CustomEvent;
  const despachar = EventTarget.prototype.dispatchEvent;
  const escuchar = EventTarget.prototype.addEventListener;
  const aTexto = JSON.stringify;
  const deTexto = JSON.parse;
  const pendientes = new Map();
  let siguiente = 0;
  escuchar.call(window, 'vorbel-caja:respuesta', (evento) => {
    const texto = evento.detail;
    if (typeof texto !== 'string') return;
    const corte = texto.indexOf('\n');
    const id = Number(texto.slice(0, corte));
    const pendiente = pendientes.get(id);
    if (!pendiente) return;
    pendientes.delete(id);
    let respuesta;
    try {
      respuesta = deTexto(texto.slice(corte + 1));
    } catch (error) {
      pendiente.rechazar(String(error));
      return;
    }
    if (respuesta.ok) pendiente.resolver(respuesta.valor);
    else pendiente.rechazar(respuesta.error);
  });
  const invocar = (comando, argumentos = {}) => new Promise((resolver, rechazar) => {
    let texto;
    try {
      texto = aTexto(argumentos);
    } catch (error) {
      rechazar(String(error));
      return;
    }
    const id = ++siguiente;
    pendientes.set(id, { resolver, rechazar });
    // The arguments travel as their own JSON text after the header line, never escaped again:
    // a ticket to print makes them large.
    despachar.call(window, new Evento('vorbel-caja:llamada', {
      detail: aTexto([id, String(comando)]) + '\n' + (texto === undefined ? '{}' : texto),
    }));
  });
  Object.defineProperty(window, 'vorbelCaja', {
    value: Object.freeze({ invocar }), enumerable: false, configurable: false, writable: false,
  });
})();)JS";

// In the bridge's own world: forwards each call with the document's real address and sends the
// native answer back to the page's world.
constexpr const char* GUION_DEL_PUENTE = R"JS((() => {
  'use strict';
  const canal = window.webkit.messageHandlers.vorbelCaja;
  window.addEventListener('vorbel-caja:llamada', (evento) => {
    const texto = evento.detail;
    if (typeof texto !== 'string') return;
    const corte = texto.indexOf('\n');
    let cabecera;
    try {
      cabecera = JSON.parse(texto.slice(0, corte));
    } catch (error) {
      return;
    }
    if (!Array.isArray(cabecera) || typeof cabecera[0] !== 'number') return;
    const [id, comando] = cabecera;
    const responder = (respuesta) => window.dispatchEvent(
      new CustomEvent('vorbel-caja:respuesta', { detail: id + '\n' + respuesta }));
    canal.postMessage({
      comando: String(comando),
      argumentos: texto.slice(corte + 1),
      url: String(window.location.href),
    }).then(responder, (error) => responder(JSON.stringify({
      ok: false, error: String((error && error.message) || error),
    })));
  });
})();)JS";

struct DatosDelCanal {
    std::shared_ptr<const ServiciosDelPuente> servicios;
    std::string etiqueta;
};

// The pending answer of one call; WebKit's objects are let go of on the main thread only (with
// the loop gone the process is ending and takes them along).
struct RespuestaPendiente {
    WebKitScriptMessageReply* respuesta;
    JSCContext* contexto;
    std::shared_ptr<HiloPrincipal> hilo;

    RespuestaPendiente(WebKitScriptMessageReply* respuesta, JSCContext* contexto,
                       std::shared_ptr<HiloPrincipal> hilo)
        : respuesta(webkit_script_message_reply_ref(respuesta)),
          contexto(JSC_CONTEXT(g_object_ref(contexto))),
          hilo(std::move(hilo)) {}
    RespuestaPendiente(const RespuestaPendiente&) = delete;
    RespuestaPendiente& operator=(const RespuestaPendiente&) = delete;
    ~RespuestaPendiente() {
        if (hilo->es_el_actual()) {
            webkit_script_message_reply_unref(respuesta);
            g_object_unref(contexto);
        }
    }

    void contestar(const std::string& texto) {
        JSCValue* valor = jsc_value_new_string(contexto, texto.c_str());
        webkit_script_message_reply_return_value(respuesta, valor);
        g_object_unref(valor);
    }
};

std::string propiedad_de_texto(JSCValue* objeto, const char* nombre) {
    JSCValue* valor = jsc_value_object_get_property(objeto, nombre);
    std::string texto;
    if (valor != nullptr && jsc_value_is_string(valor)) {
        char* crudo = jsc_value_to_string(valor);
        texto = crudo;
        g_free(crudo);
    }
    if (valor != nullptr) {
        g_object_unref(valor);
    }
    return texto;
}

gboolean al_recibir(WebKitUserContentManager*, JSCValue* mensaje,
                    WebKitScriptMessageReply* respuesta, gpointer datos) {
    const auto& canal = *static_cast<DatosDelCanal*>(datos);
    if (!jsc_value_is_object(mensaje)) {
        return FALSE;
    }
    std::string url = propiedad_de_texto(mensaje, "url");
    OrigenDeLlamada origen{.pagina_local = es_direccion_local(url), .url = std::move(url)};
    auto pendiente = std::make_shared<RespuestaPendiente>(respuesta, jsc_value_get_context(mensaje),
                                                          canal.servicios->hilo);
    std::weak_ptr<HiloPrincipal> hilo = canal.servicios->hilo;
    EntregaDeRespuesta entrega = [pendiente, hilo](Respuesta dada) mutable {
        // Serialised where the answer is given, so a large answer costs the main thread nothing.
        std::string texto = respuesta_para_la_pagina(dada);
        auto principal = hilo.lock();
        if (!principal) {
            return;
        }
        // An answer given on the main thread itself goes back at once.
        if (principal->es_el_actual()) {
            pendiente->contestar(texto);
            return;
        }
        (void)principal->publicar(
            [pendiente, texto = std::move(texto)] { pendiente->contestar(texto); });
    };
    Llamada llamada(propiedad_de_texto(mensaje, "comando"), canal.etiqueta, std::move(origen),
                    propiedad_de_texto(mensaje, "argumentos"), std::move(entrega));
    proteger([&] {
        despachar_llamada(canal.servicios->contexto, canal.servicios->manejador,
                          std::move(llamada));
    });
    return TRUE;
}

}  // namespace

std::string respuesta_para_la_pagina(const Respuesta& respuesta) {
    nlohmann::json texto = respuesta.ok ? nlohmann::json{{"ok", true}, {"valor", respuesta.valor}}
                                        : nlohmann::json{{"ok", false}, {"error", respuesta.error}};
    return texto.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

WebKitUserContentManager* crear_contenido_con_puente(
    std::shared_ptr<const ServiciosDelPuente> servicios, std::string etiqueta) {
    WebKitUserContentManager* contenido = webkit_user_content_manager_new();
    std::string senal = std::string("script-message-with-reply-received::") + CANAL;
    g_signal_connect_data(
        contenido, senal.c_str(), G_CALLBACK(al_recibir),
        new DatosDelCanal{std::move(servicios), std::move(etiqueta)},
        [](gpointer datos, GClosure*) { delete static_cast<DatosDelCanal*>(datos); },
        GConnectFlags{});
    webkit_user_content_manager_register_script_message_handler_with_reply(contenido, CANAL, MUNDO);
    WebKitUserScript* pagina =
        webkit_user_script_new(GUION_DE_LA_PAGINA, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    WebKitUserScript* puente = webkit_user_script_new_for_world(
        GUION_DEL_PUENTE, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, MUNDO, nullptr, nullptr);
    // The bridge's listener goes first, before any of the page's own code can run.
    webkit_user_content_manager_add_script(contenido, puente);
    webkit_user_content_manager_add_script(contenido, pagina);
    webkit_user_script_unref(puente);
    webkit_user_script_unref(pagina);
    return contenido;
}

}  // namespace caja::marco::gtk
