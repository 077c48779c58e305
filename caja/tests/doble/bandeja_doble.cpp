/*
 * Implements the tray double's simulated user actions. Each one posts a task to the main thread
 * and waits for it. The task runs the matching handler only while the application still exists,
 * the icon has not been removed and the handler is set.
 */
#include "caja/tests/doble/bandeja_doble.hpp"

#include <utility>

#include "caja/src/marco/aplicacion.hpp"

namespace caja::marco::doble {

// The base gets the id before configuracion is moved. tooltip_ is declared after configuracion_,
// so it is initialised from the moved-in copy.
BandejaDoble::BandejaDoble(ConfiguracionDeBandeja configuracion, bool con_icono,
                           std::weak_ptr<Aplicacion> aplicacion,
                           std::shared_ptr<HiloPrincipal> hilo)
    : Bandeja(configuracion.id, hilo),
      configuracion_(std::move(configuracion)),
      con_icono_(con_icono),
      aplicacion_(std::move(aplicacion)),
      hilo_(std::move(hilo)),
      tooltip_(configuracion_.tooltip),
      quitada_(false) {}

void BandejaDoble::simular_eleccion(const std::string& id) {
    // The shared pointer to this keeps the icon alive until the posted task finishes. The wait's
    // result is discarded.
    auto propia = std::static_pointer_cast<BandejaDoble>(shared_from_this());
    (void)hilo_->esperar<bool>([propia, id] {
        auto aplicacion = propia->aplicacion_.lock();
        if (aplicacion && propia->viva() && propia->configuracion_.al_elegir) {
            propia->configuracion_.al_elegir(*aplicacion, id);
        }
        return true;
    });
}

void BandejaDoble::simular_clic(ClicEnBandeja clic) {
    auto propia = std::static_pointer_cast<BandejaDoble>(shared_from_this());
    (void)hilo_->esperar<bool>([propia, clic] {
        auto aplicacion = propia->aplicacion_.lock();
        if (aplicacion && propia->viva() && propia->configuracion_.al_hacer_clic) {
            propia->configuracion_.al_hacer_clic(*aplicacion, clic);
        }
        return true;
    });
}

}  // namespace caja::marco::doble
