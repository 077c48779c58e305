#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "caja/src/marco/gtk/mensajes_de_navegacion.hpp"
#include "caja/src/marco/gtk/puente.hpp"
#include "caja/src/marco/ventana.hpp"

namespace caja::marco::gtk {

// A labelled GTK window holding one webview, with the page bridge in its top-level documents.
class VentanaGtk final : public Ventana {
  public:
    // Main thread. al_destruirse runs once the GTK window is gone.
    static std::shared_ptr<VentanaGtk> crear(ConfiguracionDeVentana configuracion,
                                             WebKitWebContext* contexto_web,
                                             std::shared_ptr<const ServiciosDelPuente> servicios,
                                             std::function<void(const std::string&)> al_destruirse);
    ~VentanaGtk() override;

    // Main thread: destroys the GTK window (the clean-up when the loop ends).
    void destruir();

    GtkWindow* ventana_gtk() const { return GTK_WINDOW(ventana_); }
    WebKitWebView* vista() const { return vista_; }

  protected:
    bool viva() const override { return ventana_ != nullptr; }
    void aplicar(Solicitud solicitud) override;
    void aplicar_zoom(double factor) override;
    bool responder(Consulta consulta) override;

  private:
    VentanaGtk(ConfiguracionDeVentana configuracion, std::shared_ptr<HiloPrincipal> hilo,
               std::function<void(const std::string&)> al_destruirse);
    void construir(WebKitWebContext* contexto_web,
                   std::shared_ptr<const ServiciosDelPuente> servicios);
    void conectar_senales();
    bool navegacion_permitida(const std::string& url);
    bool decidir_antes_de_pedir(const std::string& url);
    void volver_a_la_pagina(WebKitWebView* vista);
    bool decidida_antes_de_pedir(const std::string& url) const;
    void volver_a_abrir(WebKitWebProcessTerminationReason razon);

    static gboolean al_pedir_cierre(GtkWidget*, GdkEvent*, gpointer propia);
    static void al_destruir(GtkWidget*, gpointer propia);
    static void al_cambiar_maximizada(GObject*, GParamSpec*, gpointer propia);
    static gboolean al_decidir(WebKitWebView*, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType tipo, gpointer propia);
    static GtkWidget* al_crear(WebKitWebView* vista, WebKitNavigationAction* accion,
                               gpointer propia);
    static void al_cambiar_carga(WebKitWebView* vista, WebKitLoadEvent evento, gpointer propia);
    static gboolean al_fallar_carga(WebKitWebView*, WebKitLoadEvent, gchar* url, GError*, gpointer);
    static gboolean al_autenticar(WebKitWebView*, WebKitAuthenticationRequest* pedido,
                                  gpointer propia);
    static void al_terminar_proceso(WebKitWebView*, WebKitWebProcessTerminationReason razon,
                                    gpointer propia);

    ConfiguracionDeVentana configuracion_;
    std::function<void(const std::string&)> al_destruirse_;
    GtkWidget* ventana_ = nullptr;
    WebKitWebView* vista_ = nullptr;
    bool carga_en_curso_ = false;
    // The last web address of the window's document that the hook let load before it was
    // requested: its answer is not asked about again.
    std::string ultima_permitida_;
    // The origins of every web address the hook has let the window's document load: the only
    // ones that may ask the user for a password in this window.
    std::set<std::string> origenes_permitidos_;
    // The address the window's navigation under way started at.
    std::string direccion_iniciada_;
    // Times in a row the web process ended before the window's page could finish loading.
    int caidas_seguidas_ = 0;
    // Whether the load under way has failed (WebKit still reports it finished).
    bool carga_fallida_ = false;
    // Times in a row the window went back to its page after a redirect off the web, without its
    // page finishing a load in between.
    int vueltas_seguidas_ = 0;
};

}  // namespace caja::marco::gtk
