/*
 * Shows a tray icon through GtkStatusIcon with a menu built from the configuration, and turns its
 * clicks and menu choices into calls of the configured handlers. crear builds the object inside a
 * shared_ptr, then wires the GTK signals with the raw object pointer as their data. retirar
 * disconnects those signals and frees the icon and menu; the destructor does this only on the main
 * thread. Handlers reach the application through a weak pointer, so a click after the application
 * has gone does nothing.
 */
#include "caja/src/marco/gtk/bandeja.hpp"

#include <utility>

#include "caja/src/marco/aplicacion.hpp"
#include "caja/src/marco/gtk/proteger.hpp"

// GtkStatusIcon is deprecated in GTK 3 yet still the one tray API that hands clicks to the
// program; its deprecation warnings are expected in this file only.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace caja::marco::gtk {

// Only the primary button counts: its release gives a single click and GDK's double-press event a
// double click. Its plain press gives nothing, which is why both press and release signals feed
// al_pulsar.
std::optional<ClicEnBandeja> clic_de_boton(GdkEventType tipo, guint boton) {
    if (boton != GDK_BUTTON_PRIMARY) {
        return std::nullopt;
    }
    if (tipo == GDK_BUTTON_RELEASE) {
        return ClicEnBandeja::Izquierdo;
    }
    if (tipo == GDK_2BUTTON_PRESS) {
        return ClicEnBandeja::DobleIzquierdo;
    }
    return std::nullopt;
}

BandejaGtk::BandejaGtk(ConfiguracionDeBandeja configuracion, std::weak_ptr<Aplicacion> aplicacion,
                       std::shared_ptr<HiloPrincipal> hilo)
    : Bandeja(configuracion.id, std::move(hilo)),
      configuracion_(std::move(configuracion)),
      aplicacion_(std::move(aplicacion)) {}

std::shared_ptr<BandejaGtk> BandejaGtk::crear(ConfiguracionDeBandeja configuracion,
                                              GdkPixbuf* icono,
                                              std::weak_ptr<Aplicacion> aplicacion,
                                              std::shared_ptr<HiloPrincipal> hilo) {
    std::shared_ptr<BandejaGtk> bandeja(
        new BandejaGtk(std::move(configuracion), std::move(aplicacion), std::move(hilo)));
    bandeja->construir(icono);
    return bandeja;
}

void BandejaGtk::construir(GdkPixbuf* icono) {
    icono_ = icono != nullptr ? gtk_status_icon_new_from_pixbuf(icono) : gtk_status_icon_new();
    gtk_status_icon_set_tooltip_text(icono_, configuracion_.tooltip.c_str());
    menu_ = gtk_menu_new();
    // Takes the menu's floating reference, so the menu lives until the unref in retirar that
    // follows gtk_widget_destroy.
    g_object_ref_sink(menu_);
    for (const ElementoDeMenu& elemento : configuracion_.menu) {
        GtkWidget* item = gtk_menu_item_new_with_label(elemento.texto.c_str());
        // Each item keeps its own copy of the id, freed with the item, so the activate handler
        // needs only the item and the tray.
        g_object_set_data_full(G_OBJECT(item), "id", g_strdup(elemento.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer propia) {
                             auto* id =
                                 static_cast<const char*>(g_object_get_data(G_OBJECT(item), "id"));
                             static_cast<BandejaGtk*>(propia)->elegir(id);
                         }),
                         this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    }
    gtk_widget_show_all(menu_);
    g_signal_connect(icono_, "button-press-event", G_CALLBACK(al_pulsar), this);
    g_signal_connect(icono_, "button-release-event", G_CALLBACK(al_pulsar), this);
    g_signal_connect(icono_, "popup-menu", G_CALLBACK(al_pedir_menu), this);
    gtk_status_icon_set_visible(icono_, TRUE);
}

BandejaGtk::~BandejaGtk() {
    // Off the main thread the icon and menu are left untouched.
    if (icono_ != nullptr && en_el_hilo_principal()) {
        retirar();
    }
}

void BandejaGtk::retirar() {
    if (icono_ == nullptr) {
        return;
    }
    // Disconnecting first keeps any later signal from reaching this object.
    g_signal_handlers_disconnect_by_data(icono_, this);
    gtk_status_icon_set_visible(icono_, FALSE);
    g_object_unref(icono_);
    icono_ = nullptr;
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
    menu_ = nullptr;
}

void BandejaGtk::aplicar_tooltip(const std::string& texto) {
    gtk_status_icon_set_tooltip_text(icono_, texto.c_str());
}

void BandejaGtk::elegir(const std::string& id) {
    auto aplicacion = aplicacion_.lock();
    if (aplicacion && configuracion_.al_elegir) {
        proteger([&] { configuracion_.al_elegir(*aplicacion, id); });
    }
}

void BandejaGtk::hacer_clic(ClicEnBandeja clic) {
    auto aplicacion = aplicacion_.lock();
    if (aplicacion && configuracion_.al_hacer_clic) {
        proteger([&] { configuracion_.al_hacer_clic(*aplicacion, clic); });
    }
}

gboolean BandejaGtk::al_pulsar(GtkStatusIcon*, GdkEventButton* evento, gpointer propia) {
    if (auto clic = clic_de_boton(evento->type, evento->button)) {
        static_cast<BandejaGtk*>(propia)->hacer_clic(*clic);
    }
    // GTK goes on with its own handling: the right button still brings the menu up.
    return FALSE;
}

void BandejaGtk::al_pedir_menu(GtkStatusIcon*, guint, guint, gpointer propia) {
    auto* bandeja = static_cast<BandejaGtk*>(propia);
    // The button and time GTK passes are not used; the menu opens where the pointer is.
    gtk_menu_popup_at_pointer(GTK_MENU(bandeja->menu_), nullptr);
}

}  // namespace caja::marco::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
