/*
 * Applies a window's thread rules. Actions run at once on the main thread, or are posted to it
 * holding only a weak reference. Queries block until the main thread answers. A change counter
 * guarded by a mutex and condition variable lets other threads wait for the maximized state.
 * Subclasses supply the platform operations and call avisar and avisar_cambio_de_estado.
 */
#include "caja/src/marco/ventana.hpp"

#include <utility>

#include <fmt/format.h>

namespace caja::marco {

Ventana::Ventana(std::string etiqueta, std::shared_ptr<HiloPrincipal> hilo)
    : etiqueta_(std::move(etiqueta)), hilo_(std::move(hilo)) {}

std::string error_de_ventana_destruida(std::string_view etiqueta) {
    return fmt::format("the window `{}` no longer exists", etiqueta);
}

std::expected<void, std::string> Ventana::en_la_ventana(std::function<void(Ventana&)> accion) {
    if (hilo_->es_el_actual()) {
        if (!viva()) {
            return std::unexpected(error_de_ventana_destruida(etiqueta_));
        }
        accion(*this);
        return {};
    }
    // A request that finds the window gone when its turn comes has nothing left to act on.
    std::weak_ptr<Ventana> debil = weak_from_this();
    // publicar's result is returned as is: success means the action was queued, not that it ran.
    return hilo_->publicar([debil, accion = std::move(accion)] {
        if (auto ventana = debil.lock(); ventana && ventana->viva()) {
            accion(*ventana);
        }
    });
}

std::expected<void, std::string> Ventana::solicitar(Solicitud solicitud) {
    return en_la_ventana([solicitud](Ventana& ventana) { ventana.aplicar(solicitud); });
}

std::expected<void, std::string> Ventana::poner_zoom(double factor) {
    return en_la_ventana([factor](Ventana& ventana) { ventana.aplicar_zoom(factor); });
}

std::expected<void, std::string> Ventana::escuchar_eventos(OyenteDeVentana oyente) {
    // Stored behind a shared_ptr so that avisar can keep the running listener alive while it
    // installs a replacement.
    auto compartido = std::make_shared<OyenteDeVentana>(std::move(oyente));
    return en_la_ventana([compartido](Ventana& ventana) { ventana.oyente_ = compartido; });
}

std::expected<bool, std::string> Ventana::consultar(Consulta consulta) {
    // shared_from_this keeps the window alive until the main thread runs the query. The inner
    // nullopt marks a window that is no longer viva, told apart from esperar's own error.
    std::shared_ptr<Ventana> propia = shared_from_this();
    auto respuesta =
        hilo_->esperar<std::optional<bool>>([propia, consulta]() -> std::optional<bool> {
            if (!propia->viva()) {
                return std::nullopt;
            }
            return propia->responder(consulta);
        });
    if (!respuesta) {
        return std::unexpected(respuesta.error());
    }
    if (!*respuesta) {
        return std::unexpected(error_de_ventana_destruida(etiqueta_));
    }
    return **respuesta;
}

std::expected<bool, std::string> Ventana::esperar_maximizada(bool esperada,
                                                             std::chrono::milliseconds limite) {
    // The counter is read before the state is queried. A change that lands between the query and
    // the wait still moves it past visto, so the wait returns at once instead of missing the
    // wakeup.
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (true) {
        std::uint64_t visto = 0;
        {
            std::lock_guard bloqueo(mutex_del_estado_);
            visto = cambios_de_estado_;
        }
        auto actual = maximizada();
        if (!actual || *actual == esperada || hilo_->es_el_actual()) {
            return actual;
        }
        std::unique_lock bloqueo(mutex_del_estado_);
        // wait_until returns false only when the deadline passes with the counter unchanged; the
        // state is then queried once more and returned as it is. On a change the loop queries
        // again.
        if (!cambio_de_estado_.wait_until(bloqueo, fin,
                                          [&] { return cambios_de_estado_ != visto; })) {
            bloqueo.unlock();
            return maximizada();
        }
    }
}

void Ventana::avisar_cambio_de_estado() {
    {
        std::lock_guard bloqueo(mutex_del_estado_);
        // A counter rather than a flag: each change is a new value, so a waiter can tell that
        // something happened since it looked.
        ++cambios_de_estado_;
    }
    cambio_de_estado_.notify_all();
}

bool Ventana::avisar(EventoDeVentana::Tipo tipo) {
    EventoDeVentana evento(tipo);
    // The listener may replace itself while it runs; this call keeps the one it started with.
    std::shared_ptr<OyenteDeVentana> oyente = oyente_;
    if (oyente && *oyente) {
        (*oyente)(*this, evento);
    }
    // prevenir_cierre sets the flag only for PedidoDeCierre, so a Destruida event returns false.
    return evento.cierre_prevenido();
}

}  // namespace caja::marco
