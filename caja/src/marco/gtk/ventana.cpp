#include "caja/src/marco/gtk/ventana.hpp"

#include <fmt/format.h>

#include <utility>

#include "caja/src/marco/gtk/decisiones_de_navegacion.hpp"
#include "caja/src/marco/gtk/mensajes_de_navegacion.hpp"
#include "caja/src/marco/gtk/proteger.hpp"
#include "impresora/src/registro.hpp"

namespace caja::marco::gtk {

namespace {

// A web process that ended on its own and left the window blank more than this many times in a
// row, without its page finishing a load in between, is left as it is: its page ends it.
constexpr int CAIDAS_SEGUIDAS_MAXIMAS = 3;

// The same for a window taken back to its page after a redirect off the web: an address that
// sends it off every time would otherwise be loaded again forever.
constexpr int VUELTAS_SEGUIDAS_MAXIMAS = 3;

// "scheme://host[:port]", empty for an origin that has none; the origin is let go of.
std::string texto_de_origen(WebKitSecurityOrigin* origen) {
    char* texto = webkit_security_origin_to_string(origen);
    std::string propio = texto != nullptr ? texto : "";
    g_free(texto);
    webkit_security_origin_unref(origen);
    return propio;
}

std::string origen_de(const char* url) {
    return texto_de_origen(webkit_security_origin_new_for_uri(url));
}

const char* razon_de(WebKitWebProcessTerminationReason razon) {
    switch (razon) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "se cayó";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "pasó su límite de memoria";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return "lo terminó el programa";
    }
    return "razón desconocida";
}

// The webview's own popup, allowed by the new-window hook. It shares its opener's web process, so
// it has the bridge's function too; its calls come to its own view, which refuses them all.
GtkWidget* abrir_emergente(WebKitWebView* relacionada) {
    GtkWidget* vista =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", relacionada, "settings",
                                webkit_web_view_get_settings(relacionada), nullptr));
    rechazar_llamadas(WEBKIT_WEB_VIEW(vista));
    // A popup goes where it likes: it is not the window.
    atender_navegaciones(WEBKIT_WEB_VIEW(vista), [](const std::string&) { return true; });
    GtkWidget* ventana = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(ventana), 800, 600);
    gtk_container_add(GTK_CONTAINER(ventana), vista);
    g_signal_connect_swapped(vista, "ready-to-show", G_CALLBACK(gtk_widget_show_all), ventana);
    g_signal_connect_swapped(vista, "close", G_CALLBACK(gtk_widget_destroy), ventana);
    return vista;
}

}  // namespace

VentanaGtk::VentanaGtk(ConfiguracionDeVentana configuracion, std::shared_ptr<HiloPrincipal> hilo,
                       std::function<void(const std::string&)> al_destruirse)
    : Ventana(configuracion.etiqueta, std::move(hilo)),
      configuracion_(std::move(configuracion)),
      al_destruirse_(std::move(al_destruirse)) {}

std::shared_ptr<VentanaGtk> VentanaGtk::crear(
    ConfiguracionDeVentana configuracion, WebKitWebContext* contexto_web,
    std::shared_ptr<const ServiciosDelPuente> servicios,
    std::function<void(const std::string&)> al_destruirse) {
    std::shared_ptr<HiloPrincipal> hilo = servicios->hilo;
    std::shared_ptr<VentanaGtk> ventana(
        new VentanaGtk(std::move(configuracion), std::move(hilo), std::move(al_destruirse)));
    ventana->construir(contexto_web, std::move(servicios));
    return ventana;
}

void VentanaGtk::construir(WebKitWebContext* contexto_web,
                           std::shared_ptr<const ServiciosDelPuente> servicios) {
    const ConfiguracionDeVentana& c = configuracion_;
    ventana_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* ventana = GTK_WINDOW(ventana_);
    gtk_window_set_title(ventana, c.titulo.c_str());
    gtk_window_set_default_size(ventana, c.tamano_interior.ancho, c.tamano_interior.alto);
    if (c.tamano_minimo) {
        GdkGeometry minimo{};
        minimo.min_width = c.tamano_minimo->ancho;
        minimo.min_height = c.tamano_minimo->alto;
        gtk_window_set_geometry_hints(ventana, nullptr, &minimo, GDK_HINT_MIN_SIZE);
    }
    if (c.centrada) {
        gtk_window_set_position(ventana, GTK_WIN_POS_CENTER);
    }

    vista_ =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto_web, nullptr));
    conectar_puente(vista_, std::move(servicios), c.etiqueta);
    atender_navegaciones(vista_,
                         [this](const std::string& url) { return decidir_antes_de_pedir(url); });
    // Every window.open reaches the new-window hook, which is the one that decides.
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(vista_), TRUE);
    gtk_container_add(GTK_CONTAINER(ventana_), GTK_WIDGET(vista_));
    conectar_senales();

    webkit_web_view_load_uri(vista_, c.url.c_str());
    if (c.maximizada) {
        gtk_window_maximize(ventana);
    }
    if (c.visible) {
        gtk_widget_show_all(ventana_);
    } else {
        gtk_widget_show(GTK_WIDGET(vista_));
    }
}

void VentanaGtk::conectar_senales() {
    g_signal_connect(ventana_, "delete-event", G_CALLBACK(al_pedir_cierre), this);
    g_signal_connect(ventana_, "destroy", G_CALLBACK(al_destruir), this);
    g_signal_connect(ventana_, "notify::is-maximized", G_CALLBACK(al_cambiar_maximizada), this);
    g_signal_connect(vista_, "decide-policy", G_CALLBACK(al_decidir), this);
    g_signal_connect(vista_, "create", G_CALLBACK(al_crear), this);
    g_signal_connect(vista_, "load-changed", G_CALLBACK(al_cambiar_carga), this);
    g_signal_connect(vista_, "load-failed", G_CALLBACK(al_fallar_carga), this);
    g_signal_connect(vista_, "authenticate", G_CALLBACK(al_autenticar), this);
    g_signal_connect(vista_, "web-process-terminated", G_CALLBACK(al_terminar_proceso), this);
}

VentanaGtk::~VentanaGtk() {
    // Only a window the registry never held can still be up here, and only on the main thread
    // is it safe to take down.
    if (ventana_ != nullptr && hilo().es_el_actual()) {
        g_signal_handlers_disconnect_by_data(ventana_, this);
        g_signal_handlers_disconnect_by_data(vista_, this);
        gtk_widget_destroy(ventana_);
    }
}

void VentanaGtk::destruir() {
    if (ventana_ != nullptr) {
        gtk_widget_destroy(ventana_);
    }
}

void VentanaGtk::aplicar(Solicitud solicitud) {
    GtkWindow* ventana = GTK_WINDOW(ventana_);
    switch (solicitud) {
        case Solicitud::Mostrar:
            gtk_widget_show(ventana_);
            break;
        case Solicitud::Esconder:
            gtk_widget_hide(ventana_);
            break;
        case Solicitud::Maximizar:
            gtk_window_maximize(ventana);
            break;
        case Solicitud::Desmaximizar:
            gtk_window_unmaximize(ventana);
            break;
        case Solicitud::Minimizar:
            gtk_window_iconify(ventana);
            break;
        case Solicitud::Desminimizar:
            gtk_window_deiconify(ventana);
            break;
        case Solicitud::Enfocar:
            gtk_window_present(ventana);
            break;
        case Solicitud::ConDecoraciones:
            gtk_window_set_decorated(ventana, TRUE);
            break;
        case Solicitud::SinDecoraciones:
            gtk_window_set_decorated(ventana, FALSE);
            break;
        case Solicitud::PedirCierre:
            gtk_window_close(ventana);
            break;
    }
}

void VentanaGtk::aplicar_zoom(double factor) {
    webkit_web_view_set_zoom_level(vista_, factor);
}

bool VentanaGtk::responder(Consulta consulta) {
    switch (consulta) {
        case Consulta::Visible:
            return gtk_widget_get_visible(ventana_);
        case Consulta::Minimizada: {
            GdkWindow* propia = gtk_widget_get_window(ventana_);
            return propia != nullptr &&
                   (gdk_window_get_state(propia) & GDK_WINDOW_STATE_ICONIFIED) != 0;
        }
        case Consulta::Maximizada:
            return gtk_window_is_maximized(GTK_WINDOW(ventana_));
    }
    return false;
}

gboolean VentanaGtk::al_pedir_cierre(GtkWidget*, GdkEvent*, gpointer propia) {
    auto* ventana = static_cast<VentanaGtk*>(propia);
    bool prevenido = false;
    proteger([&] { prevenido = ventana->avisar(EventoDeVentana::Tipo::PedidoDeCierre); });
    return prevenido ? TRUE : FALSE;
}

void VentanaGtk::al_destruir(GtkWidget*, gpointer propia) {
    auto* ventana = static_cast<VentanaGtk*>(propia);
    // The registry may hold the last reference: keep the object until this handler is done.
    std::shared_ptr<Ventana> viva = ventana->shared_from_this();
    ventana->ventana_ = nullptr;
    ventana->vista_ = nullptr;
    proteger([&] {
        ventana->avisar(EventoDeVentana::Tipo::Destruida);
        if (ventana->al_destruirse_) {
            ventana->al_destruirse_(ventana->etiqueta());
        }
    });
}

// The window manager has acted on a maximize or a restore (GTK has taken the new state by now).
void VentanaGtk::al_cambiar_maximizada(GObject*, GParamSpec*, gpointer propia) {
    static_cast<VentanaGtk*>(propia)->avisar_cambio_de_estado();
}

bool VentanaGtk::navegacion_permitida(const std::string& url) {
    bool permitida = true;
    if (configuracion_.al_navegar) {
        proteger([&] { permitida = configuracion_.al_navegar(url); });
    }
    return permitida;
}

gboolean VentanaGtk::al_decidir(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType tipo, gpointer propia) {
    auto* ventana = static_cast<VentanaGtk*>(propia);
    std::string url;
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* accion = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(accion));
        // What the web extension made of a refused request: it fails by itself.
        if (url == DIRECCION_RECHAZADA) {
            return FALSE;
        }
        // A web address may still turn out to be a frame's: the web extension asks about the
        // window's own before they are requested.
        if (es_direccion_web(url)) {
            return FALSE;
        }
    } else if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* respuesta = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(respuesta)) {
            return FALSE;
        }
        url = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(respuesta));
        // A second line, for an answer to a request the web extension did not ask about.
        if (!es_direccion_web(url) || ventana->decidida_antes_de_pedir(url)) {
            return FALSE;
        }
    } else {
        return FALSE;
    }
    if (ventana->navegacion_permitida(url)) {
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// A request the web extension refused fails on its way: the window keeps its page instead of
// WebKit's error page. So does a redirect off the web, which WebKit refuses itself before the web
// extension sees the hop; its target is asked about, so a refused scheme gets its log line. When
// WebKit has already put the redirect's empty answer in the page's place, the window goes back
// to the page.
gboolean VentanaGtk::al_fallar_carga(WebKitWebView* vista, WebKitLoadEvent evento, gchar* url,
                                     GError*, gpointer propia) {
    auto* ventana = static_cast<VentanaGtk*>(propia);
    if (url == nullptr || es_direccion_web(url)) {
        return FALSE;
    }
    if (std::string_view(url) == DIRECCION_RECHAZADA) {
        return TRUE;
    }
    ventana->carga_fallida_ = true;
    if (ventana->direccion_iniciada_ != url) {
        ventana->navegacion_permitida(url);
        if (evento == WEBKIT_LOAD_COMMITTED) {
            ventana->volver_a_la_pagina(vista);
        }
    }
    return TRUE;
}

void VentanaGtk::volver_a_la_pagina(WebKitWebView* vista) {
    if (++vueltas_seguidas_ > VUELTAS_SEGUIDAS_MAXIMAS) {
        impresora::registrar_linea(
            impresora::NIVEL_ERROR,
            fmt::format("La ventana {} salió de la web otra vez sin que su página llegara a "
                        "cargar: la ventana se queda como está",
                        etiqueta()));
        return;
    }
    if (webkit_web_view_can_go_back(vista)) {
        webkit_web_view_go_back(vista);
    } else {
        webkit_web_view_load_uri(vista, configuracion_.url.c_str());
    }
}

bool VentanaGtk::decidir_antes_de_pedir(const std::string& url) {
    bool permitida = navegacion_permitida(url);
    if (permitida && es_direccion_web(url)) {
        ultima_permitida_ = url;
        origenes_permitidos_.insert(origen_de(url.c_str()));
    }
    return permitida;
}

bool VentanaGtk::decidida_antes_de_pedir(const std::string& url) const {
    return url == ultima_permitida_;
}

// A site the window may not show cannot ask for a password inside it: WebKit's dialog would look
// like the register's own. Frames and fetches of other origins are refused the same way.
gboolean VentanaGtk::al_autenticar(WebKitWebView*, WebKitAuthenticationRequest* pedido,
                                   gpointer propia) {
    auto* ventana = static_cast<VentanaGtk*>(propia);
    if (webkit_authentication_request_is_for_proxy(pedido)) {
        return FALSE;
    }
    const std::string origen =
        texto_de_origen(webkit_authentication_request_get_security_origin(pedido));
    if (!origen.empty() && ventana->origenes_permitidos_.contains(origen)) {
        return FALSE;
    }
    // Going on without a password shows the site's own refusal, as a user's "cancel" would.
    webkit_authentication_request_authenticate(pedido, nullptr);
    return TRUE;
}

// A web process that ends leaves the window blank: the window opens its address again, unless
// its page keeps ending it before it can finish loading.
void VentanaGtk::volver_a_abrir(WebKitWebProcessTerminationReason razon) {
    if (razon == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        return;
    }
    if (++caidas_seguidas_ > CAIDAS_SEGUIDAS_MAXIMAS) {
        impresora::registrar_linea(
            impresora::NIVEL_ERROR,
            fmt::format("El proceso web de la ventana {} terminó otra vez ({}) sin que su página "
                        "llegara a cargar: la ventana se queda como está",
                        etiqueta(), razon_de(razon)));
        return;
    }
    impresora::registrar_linea(impresora::NIVEL_ERROR,
                               fmt::format("El proceso web de la ventana {} terminó ({}): se "
                                           "vuelve a abrir {}",
                                           etiqueta(), razon_de(razon), configuracion_.url));
    carga_en_curso_ = false;
    webkit_web_view_load_uri(vista_, configuracion_.url.c_str());
}

void VentanaGtk::al_terminar_proceso(WebKitWebView*, WebKitWebProcessTerminationReason razon,
                                     gpointer propia) {
    auto* ventana = static_cast<VentanaGtk*>(propia);
    proteger([&] { ventana->volver_a_abrir(razon); });
}

GtkWidget* VentanaGtk::al_crear(WebKitWebView* vista, WebKitNavigationAction* accion,
                                gpointer propia) {
    auto* ventana = static_cast<VentanaGtk*>(propia);
    std::string url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(accion));
    DecisionDeVentanaNueva decision = DecisionDeVentanaNueva::Denegar;
    if (ventana->configuracion_.al_pedir_ventana_nueva) {
        proteger([&] { decision = ventana->configuracion_.al_pedir_ventana_nueva(url); });
    }
    if (decision != DecisionDeVentanaNueva::Permitir) {
        return nullptr;
    }
    return abrir_emergente(vista);
}

void VentanaGtk::al_cambiar_carga(WebKitWebView* vista, WebKitLoadEvent evento, gpointer propia) {
    auto* ventana = static_cast<VentanaGtk*>(propia);
    if (evento == WEBKIT_LOAD_STARTED) {
        const char* iniciada = webkit_web_view_get_uri(vista);
        ventana->direccion_iniciada_ = iniciada != nullptr ? iniciada : "";
        ventana->carga_fallida_ = false;
        return;
    }
    // A load counts as started when its document replaces the one before: a navigation that the
    // hook cancels on its answer never does, and its end (a failed provisional load) is not
    // reported either.
    EventoDeCarga carga;
    if (evento == WEBKIT_LOAD_COMMITTED) {
        carga = EventoDeCarga::Iniciada;
        ventana->carga_en_curso_ = true;
    } else if (evento == WEBKIT_LOAD_FINISHED && ventana->carga_en_curso_) {
        carga = EventoDeCarga::Terminada;
        ventana->carga_en_curso_ = false;
        ventana->caidas_seguidas_ = 0;
        // WebKit ends a failed load with this event too: only a page that loaded counts.
        if (!ventana->carga_fallida_) {
            ventana->vueltas_seguidas_ = 0;
        }
    } else {
        return;
    }
    const char* uri = webkit_web_view_get_uri(vista);
    std::string url = uri != nullptr ? uri : "";
    if (ventana->configuracion_.al_cargar_pagina) {
        proteger([&] { ventana->configuracion_.al_cargar_pagina(*ventana, carga, url); });
    }
}

}  // namespace caja::marco::gtk
