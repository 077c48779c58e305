#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "caja/src/marco/bandeja.hpp"

namespace caja::marco::gtk {

// A tray icon on GtkStatusIcon: it reports left clicks, left double clicks and the right button,
// and shows a tooltip, which is what the program relies on. AppIndicator passes no clicks to the
// program and shows no tooltip.
class BandejaGtk final : public Bandeja {
  public:
    // Main thread. icono may be null.
    static std::shared_ptr<BandejaGtk> crear(ConfiguracionDeBandeja configuracion, GdkPixbuf* icono,
                                             std::weak_ptr<Aplicacion> aplicacion,
                                             std::shared_ptr<HiloPrincipal> hilo);
    ~BandejaGtk() override;

    // Main thread: takes the icon off the desktop for good.
    void retirar();

    GtkStatusIcon* icono() const { return icono_; }
    GtkMenu* menu() const { return GTK_MENU(menu_); }

  protected:
    bool viva() const override { return icono_ != nullptr; }
    void aplicar_tooltip(const std::string& texto) override;

  private:
    BandejaGtk(ConfiguracionDeBandeja configuracion, std::weak_ptr<Aplicacion> aplicacion,
               std::shared_ptr<HiloPrincipal> hilo);
    void construir(GdkPixbuf* icono);
    void elegir(const std::string& id);
    void hacer_clic(ClicEnBandeja clic);

    static gboolean al_pulsar(GtkStatusIcon*, GdkEventButton* evento, gpointer propia);
    static void al_pedir_menu(GtkStatusIcon*, guint boton, guint momento, gpointer propia);

    ConfiguracionDeBandeja configuracion_;
    std::weak_ptr<Aplicacion> aplicacion_;
    GtkStatusIcon* icono_ = nullptr;
    GtkWidget* menu_ = nullptr;
};

// Which button events of the icon reach the click handler: the left button's release, and its
// double click.
std::optional<ClicEnBandeja> clic_de_boton(GdkEventType tipo, guint boton);

}  // namespace caja::marco::gtk
