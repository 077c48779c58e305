/*
 * Runs a trivial script in a separate script world and calls the caller's callback once WebKit
 * reports it finished. The callback travels as a heap-allocated std::function through the async
 * call's user data, and is deleted right after it runs.
 */
#include "caja/src/marco/gtk/guion_de_llegada.hpp"

#include <utility>

namespace caja::marco::gtk {

namespace {

constexpr const char* MUNDO_DE_LA_LLEGADA = "vorbel-caja-llegada";

void al_terminar_el_guion(GObject* vista, GAsyncResult* resultado, gpointer datos) {
    GError* error = nullptr;
    JSCValue* valor =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(vista), resultado, &error);
    if (valor != nullptr) {
        g_object_unref(valor);
    }
    if (error != nullptr) {
        g_error_free(error);
    }
    // The script's value and any error are dropped, so a failed script still calls back.
    auto* al_volver = static_cast<std::function<void()>*>(datos);
    (*al_volver)();
    delete al_volver;
}

}  // namespace

void al_volver_el_guion(WebKitWebView* vista, std::function<void()> al_volver) {
    webkit_web_view_evaluate_javascript(vista, "0", -1, MUNDO_DE_LA_LLEGADA, nullptr, nullptr,
                                        al_terminar_el_guion,
                                        new std::function<void()>(std::move(al_volver)));
}

}  // namespace caja::marco::gtk
