// The page's side of the bridge when the call goes wrong on its way: the window's end is played
// here, in the test's own process, by a view that answers every call in a shape the window never
// uses. The web process, the bridge's web extension and the page are the real ones.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "caja/src/marco/gtk/decisiones_de_navegacion.hpp"
#include "caja/src/marco/gtk/extension_web.hpp"
#include "caja/src/marco/gtk/mensajes_del_puente.hpp"
#include "caja/tests/escritorio/entorno.hpp"

namespace caja::marco::prueba {

namespace {

using RespuestasDelPuente = PruebaDeEscritorio;

std::string comando_de(WebKitUserMessage* mensaje) {
    GVariant* comando = g_variant_get_child_value(webkit_user_message_get_parameters(mensaje), 0);
    gsize largo = 0;
    const auto* datos = static_cast<const char*>(g_variant_get_fixed_array(comando, &largo, 1));
    std::string texto(datos, largo);
    g_variant_unref(comando);
    return texto;
}

// "sin-json" gets the reply's shape with a value that is no JSON; every other call a reply of
// another shape altogether.
gboolean responder_mal(WebKitWebView*, WebKitUserMessage* mensaje, gpointer) {
    if (std::string_view(webkit_user_message_get_name(mensaje)) != gtk::LLAMADA_DEL_PUENTE) {
        return FALSE;
    }
    GVariant* respuesta = nullptr;
    if (comando_de(mensaje) == "sin-json") {
        respuesta = g_variant_new("(b@ay)", TRUE,
                                  g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "{no", 3, 1));
    } else {
        respuesta = g_variant_new("(s)", "sin forma");
    }
    webkit_user_message_send_reply(mensaje,
                                   webkit_user_message_new(gtk::LLAMADA_DEL_PUENTE, respuesta));
    return TRUE;
}

// The loop runs here, on the test's thread, until the page has reported.
std::optional<std::string> esperar_informe_con_el_bucle(ServidorHttp& servidor) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    while (std::chrono::steady_clock::now() < limite) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (auto informe = servidor.esperar_informe(std::chrono::milliseconds(10))) {
            return informe;
        }
    }
    return std::nullopt;
}

// Runs a script in the bridge's own world of the page, and waits for it.
void en_el_mundo_del_puente(WebKitWebView* vista, const char* guion) {
    bool hecho = false;
    webkit_web_view_evaluate_javascript(
        vista, guion, -1, gtk::MUNDO_DEL_PUENTE, nullptr, nullptr,
        [](GObject* origen, GAsyncResult* resultado, gpointer datos) {
            GError* error = nullptr;
            JSCValue* valor = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(origen),
                                                                         resultado, &error);
            g_clear_object(&valor);
            g_clear_error(&error);
            *static_cast<bool*>(datos) = true;
        },
        &hecho);
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    while (!hecho && std::chrono::steady_clock::now() < limite) {
        g_main_context_iteration(nullptr, TRUE);
    }
}

// Two calls answered in the wrong shape; then, once the test has taken away what the bridge reads
// the document's address with, a call that cannot be sent.
constexpr std::string_view PAGINA = R"(<!doctype html><script>
(async () => {
  const lineas = [];
  const probar = async (comando) => {
    try {
      lineas.push(comando + ': resuelta ' + await window.vorbelCaja.invocar(comando, {}));
    } catch (error) {
      lineas.push(comando + ': ' + error);
    }
  };
  await probar('sin-forma');
  await probar('sin-json');
  await fetch('/informe', { method: 'POST', body: 'listo' });
  await fetch('/seguir');
  await probar('sin-direccion');
  await fetch('/informe', { method: 'POST', body: lineas.join('\n') });
})();
</script>)";

TEST_F(RespuestasDelPuente, UnaLlamadaQueNoSaleOCuyaRespuestaNoTieneFormaSeRechaza) {
    usar_el_entorno_en_este_proceso();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    auto extension = gtk::carpeta_de_la_extension_web();
    ASSERT_TRUE(extension) << extension.error();
    WebKitWebContext* contexto = webkit_web_context_new_ephemeral();
    gtk::cargar_extension_web(contexto, *extension);
    auto* vista = WEBKIT_WEB_VIEW(
        g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto, nullptr)));
    gtk::atender_navegaciones(vista, [](const std::string&) { return true; });
    g_signal_connect(vista, "user-message-received", G_CALLBACK(responder_mal), nullptr);
    servidor_.pagina("/puente.html", std::string(PAGINA));
    servidor_.retener("/seguir");
    webkit_web_view_load_uri(vista, (servidor_.origen() + "/puente.html").c_str());

    ASSERT_EQ(esperar_informe_con_el_bucle(servidor_), "listo");
    // The bridge reads the address with String() in its world: without it, the read fails.
    en_el_mundo_del_puente(vista, "globalThis.String = null; 0");
    servidor_.soltar("/seguir");
    EXPECT_EQ(esperar_informe_con_el_bucle(servidor_),
              "sin-forma: the window's reply is not in the expected shape\n"
              "sin-json: the window's reply is not in the expected shape\n"
              "sin-direccion: the call was not sent: the document's address is unreadable");

    g_object_unref(vista);
    g_object_unref(contexto);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace

}  // namespace caja::marco::prueba
