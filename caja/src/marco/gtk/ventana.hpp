#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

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
    bool rechazada_al_fallar(const char* url);

    static gboolean al_pedir_cierre(GtkWidget*, GdkEvent*, gpointer propia);
    static void al_destruir(GtkWidget*, gpointer propia);
    static void al_cambiar_maximizada(GObject*, GParamSpec*, gpointer propia);
    static gboolean al_decidir(WebKitWebView*, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType tipo, gpointer propia);
    static GtkWidget* al_crear(WebKitWebView* vista, WebKitNavigationAction* accion,
                               gpointer propia);
    static void al_cambiar_carga(WebKitWebView* vista, WebKitLoadEvent evento, gpointer propia);
    static gboolean al_fallar_carga(WebKitWebView*, WebKitLoadEvent, gchar* url, GError* error,
                                    gpointer propia);

    ConfiguracionDeVentana configuracion_;
    std::function<void(const std::string&)> al_destruirse_;
    GtkWidget* ventana_ = nullptr;
    WebKitWebView* vista_ = nullptr;
    bool carga_en_curso_ = false;
    // Whether the hook has been asked about the window's navigation under way (reset when the
    // next one starts): a web address it never got to see is asked about if its load fails.
    bool navegacion_preguntada_ = false;
};

// Whether an address is fetched from the web (http or https): the navigation hook sees those
// once their main-frame answer arrives, the only point at which WebKitGTK tells a navigation of
// the window's own document from one inside a frame, or when the window's load fails without one.
bool es_direccion_web(std::string_view url);

}  // namespace caja::marco::gtk
