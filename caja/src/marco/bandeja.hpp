#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "caja/src/marco/hilo_principal.hpp"

namespace caja::marco {

class Aplicacion;

struct ElementoDeMenu {
    std::string id;
    std::string texto;
};

// The clicks on the icon that reach its handler: a left click (on release) and a left double
// click. Other buttons, presses and pointer moves are not passed on; the right button opens the
// menu.
enum class ClicEnBandeja { Izquierdo, DobleIzquierdo };

// How a tray icon is built. Handlers run on the main thread.
struct ConfiguracionDeBandeja {
    std::string id;
    std::string tooltip;
    std::vector<ElementoDeMenu> menu;
    // Shows the application's default icon when it has one; otherwise the icon has no image.
    bool icono_de_la_aplicacion = true;
    std::function<void(Aplicacion&, const std::string& id_del_elemento)> al_elegir;
    std::function<void(Aplicacion&, ClicEnBandeja)> al_hacer_clic;
};

// A tray icon. Its requests act on the main thread and are waited for from any other.
class Bandeja : public std::enable_shared_from_this<Bandeja> {
  public:
    virtual ~Bandeja() = default;

    const std::string& id() const { return id_; }

    std::expected<void, std::string> poner_tooltip(std::string texto);

  protected:
    Bandeja(std::string id, std::shared_ptr<HiloPrincipal> hilo);

    bool en_el_hilo_principal() const { return hilo_->es_el_actual(); }

    // Main thread only.
    virtual bool viva() const = 0;
    virtual void aplicar_tooltip(const std::string& texto) = 0;

  private:
    std::string id_;
    std::shared_ptr<HiloPrincipal> hilo_;
};

// The text of a request to a tray icon already removed.
std::string error_de_bandeja_quitada(std::string_view id);

}  // namespace caja::marco
