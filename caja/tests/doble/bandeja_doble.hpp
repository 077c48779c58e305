#pragma once

#include <memory>
#include <string>
#include <vector>

#include "caja/src/marco/bandeja.hpp"
#include "comun/candado.hpp"

namespace caja::marco::doble {

// A tray icon without a desktop. The simular_* calls stand for the user's clicks and run the
// handlers on the main thread.
class BandejaDoble final : public Bandeja {
  public:
    BandejaDoble(ConfiguracionDeBandeja configuracion, bool con_icono,
                 std::weak_ptr<Aplicacion> aplicacion, std::shared_ptr<HiloPrincipal> hilo);

    std::string tooltip() const { return *tooltip_.bloquear(); }
    const std::vector<ElementoDeMenu>& menu() const { return configuracion_.menu; }
    // Whether the icon shows the application's default icon.
    bool con_icono() const { return con_icono_; }
    bool quitada() const { return *quitada_.bloquear(); }

    void simular_eleccion(const std::string& id);
    void simular_clic(ClicEnBandeja clic);

    // Main thread.
    void retirar() { *quitada_.bloquear() = true; }

  protected:
    bool viva() const override { return !quitada(); }
    void aplicar_tooltip(const std::string& texto) override { *tooltip_.bloquear() = texto; }

  private:
    ConfiguracionDeBandeja configuracion_;
    bool con_icono_;
    std::weak_ptr<Aplicacion> aplicacion_;
    std::shared_ptr<HiloPrincipal> hilo_;
    mutable comun::Candado<std::string> tooltip_;
    mutable comun::Candado<bool> quitada_;
};

}  // namespace caja::marco::doble
