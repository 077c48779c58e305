/*
 * Holds the shell-independent parts of the application. Windows and tray icons are kept in locked
 * maps that any thread may read, but they are created on the main thread through esperar, so the
 * duplicate check and the insertion cannot interleave with another creation. Restart holds form a
 * per-thread chain through a thread_local pointer. reiniciar marks the innermost hold instead of
 * restarting. soltar unlinks the hold and turns the mark into a shared token whose destruction
 * makes the restart.
 */
#include "caja/src/marco/aplicacion.hpp"

#include <functional>
#include <utility>

#include <fmt/format.h>

namespace caja::marco {

namespace {

// Innermost live hold of this thread; each hold keeps the one before it in anterior_, so the chain
// only unwinds correctly when holds end in reverse order of creation.
thread_local ReinicioRetenido* retencion_del_hilo = nullptr;

// Makes the restart when the last holder of the token lets it go.
struct ReinicioPendiente {
    explicit ReinicioPendiente(std::function<void()> hacer) : reiniciar(std::move(hacer)) {}
    std::function<void()> reiniciar;
    ReinicioPendiente(const ReinicioPendiente&) = delete;
    ReinicioPendiente& operator=(const ReinicioPendiente&) = delete;
    // Runs when the last shared_ptr to the token goes, whichever thread drops it.
    ~ReinicioPendiente() { reiniciar(); }
};

}  // namespace

void Aplicacion::reiniciar() {
    // With no hold on this thread, the restart happens at once.
    if (!ReinicioRetenido::retener()) {
        reiniciar_ahora();
    }
}

ReinicioRetenido::ReinicioRetenido(Aplicacion& aplicacion)
    : aplicacion_(aplicacion.shared_from_this()), anterior_(retencion_del_hilo) {
    retencion_del_hilo = this;
}

ReinicioRetenido::~ReinicioRetenido() {
    (void)soltar();
}

std::shared_ptr<void> ReinicioRetenido::soltar() {
    // activo_ keeps a second soltar, such as the destructor after an explicit call, from restoring
    // the thread pointer again.
    if (activo_) {
        activo_ = false;
        retencion_del_hilo = anterior_;
    }
    // Clearing pedido_ means at most one token per request; a later call with no new request
    // returns null.
    if (!std::exchange(pedido_, false)) {
        return nullptr;
    }
    auto aplicacion = aplicacion_;
    return std::shared_ptr<ReinicioPendiente>(
        new ReinicioPendiente([aplicacion] { aplicacion->reiniciar_ahora(); }));
}

bool ReinicioRetenido::retener() {
    if (retencion_del_hilo == nullptr) {
        return false;
    }
    // Only the innermost hold is marked, so it is the one whose answer the restart waits for.
    retencion_del_hilo->pedido_ = true;
    return true;
}

std::string error_de_etiqueta_repetida(std::string_view etiqueta) {
    return fmt::format("a window labelled `{}` already exists", etiqueta);
}

std::string error_de_id_de_bandeja_repetido(std::string_view id) {
    return fmt::format("a tray icon with id `{}` already exists", id);
}

std::expected<std::shared_ptr<Ventana>, std::string> Aplicacion::crear_ventana(
    ConfiguracionDeVentana configuracion) {
    using Resultado = std::expected<std::shared_ptr<Ventana>, std::string>;
    // The lambda runs on the main thread and this waits for it. An error from esperar itself, when
    // the loop cannot be reached, comes back at the check below. The inner Resultado, which may
    // hold a duplicate-label error or a construction error, is returned as it is.
    auto resultado = hilo_->esperar<Resultado>(
        [this, configuracion = std::move(configuracion)]() mutable -> Resultado {
            std::string etiqueta = configuracion.etiqueta;
            if (ventana(etiqueta)) {
                return std::unexpected(error_de_etiqueta_repetida(etiqueta));
            }
            auto construida = construir_ventana(std::move(configuracion));
            if (construida) {
                // Only a successful build enters the lookup, so a failed one leaves the label free
                // for another try.
                ventanas_.bloquear()->emplace(etiqueta, *construida);
            }
            return construida;
        });
    if (!resultado) {
        return std::unexpected(resultado.error());
    }
    return std::move(*resultado);
}

std::shared_ptr<Ventana> Aplicacion::ventana(std::string_view etiqueta) const {
    // The std::less<> comparator lets find take the string_view without building a std::string.
    auto ventanas = ventanas_.bloquear();
    auto encontrada = ventanas->find(etiqueta);
    return encontrada == ventanas->end() ? nullptr : encontrada->second;
}

void Aplicacion::olvidar_ventana(const std::string& etiqueta) {
    ventanas_.bloquear()->erase(etiqueta);
}

std::vector<std::shared_ptr<Ventana>> Aplicacion::todas_las_ventanas() const {
    std::vector<std::shared_ptr<Ventana>> todas;
    // Copies the pointers under the lock so callers can use the list without holding it.
    for (const auto& [etiqueta, ventana] : *ventanas_.bloquear()) {
        todas.push_back(ventana);
    }
    return todas;
}

std::expected<std::shared_ptr<Bandeja>, std::string> Aplicacion::crear_bandeja(
    ConfiguracionDeBandeja configuracion) {
    using Resultado = std::expected<std::shared_ptr<Bandeja>, std::string>;
    auto resultado = hilo_->esperar<Resultado>(
        [this, configuracion = std::move(configuracion)]() mutable -> Resultado {
            std::string id = configuracion.id;
            if (bandeja(id)) {
                return std::unexpected(error_de_id_de_bandeja_repetido(id));
            }
            auto construida = construir_bandeja(std::move(configuracion));
            if (construida) {
                bandejas_.bloquear()->emplace(id, *construida);
            }
            return construida;
        });
    if (!resultado) {
        return std::unexpected(resultado.error());
    }
    return std::move(*resultado);
}

std::shared_ptr<Bandeja> Aplicacion::bandeja(std::string_view id) const {
    auto bandejas = bandejas_.bloquear();
    auto encontrada = bandejas->find(id);
    return encontrada == bandejas->end() ? nullptr : encontrada->second;
}

bool Aplicacion::quitar_bandeja(std::string_view id) {
    std::shared_ptr<Bandeja> quitada;
    {
        // The icon leaves the map under the lock, but it is retired after the lock is released.
        auto bandejas = bandejas_.bloquear();
        auto encontrada = bandejas->find(id);
        if (encontrada == bandejas->end()) {
            return false;
        }
        quitada = std::move(encontrada->second);
        bandejas->erase(encontrada);
    }
    if (hilo_->es_el_actual()) {
        retirar_bandeja(quitada);
    } else {
        // Posted ahead of whatever the caller asks next (an exit, typically), so the icon is off
        // the desktop before that runs. With the loop gone the process is ending and takes the
        // icon with it.
        std::weak_ptr<Aplicacion> debil = weak_from_this();
        (void)hilo_->publicar([debil, quitada] {
            if (auto aplicacion = debil.lock()) {
                aplicacion->retirar_bandeja(quitada);
            }
        });
    }
    return true;
}

std::vector<std::shared_ptr<Bandeja>> Aplicacion::todas_las_bandejas() const {
    std::vector<std::shared_ptr<Bandeja>> todas;
    for (const auto& [id, bandeja] : *bandejas_.bloquear()) {
        todas.push_back(bandeja);
    }
    return todas;
}

}  // namespace caja::marco
