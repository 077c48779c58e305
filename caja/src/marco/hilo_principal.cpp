/*
 * Keeps a locked queue of closures that any thread may post to and that the main thread drains.
 * cerrar marks the queue closed, and from then on publicar refuses new closures.
 */
#include "caja/src/marco/hilo_principal.hpp"

#include <utility>

namespace caja::marco {

HiloPrincipal::HiloPrincipal(std::function<void()> despertar)
    : despertar_(std::move(despertar)), principal_(std::this_thread::get_id()) {}

void HiloPrincipal::adoptar_hilo_actual() {
    principal_ = std::this_thread::get_id();
}

bool HiloPrincipal::es_el_actual() const {
    return principal_ == std::this_thread::get_id();
}

std::expected<void, std::string> HiloPrincipal::publicar(std::function<void()> tarea) {
    {
        auto cola = cola_.bloquear();
        if (cola->cerrada) {
            return std::unexpected(std::string(BUCLE_TERMINADO));
        }
        cola->tareas.push_back(std::move(tarea));
    }
    // This runs after the lock's scope has ended, so the wake-up is never called while the queue
    // is held.
    if (despertar_) {
        despertar_();
    }
    return {};
}

void HiloPrincipal::ejecutar_pendientes() {
    // Each pass takes the whole queue in one swap, so the closures in a batch can post more
    // without waiting on the lock. The loop ends only when a swap finds nothing, so closures
    // posted during a batch still run in this same call.
    for (;;) {
        std::deque<std::function<void()>> lote;
        {
            auto cola = cola_.bloquear();
            lote.swap(cola->tareas);
        }
        if (lote.empty()) {
            return;
        }
        while (!lote.empty()) {
            std::function<void()> tarea = std::move(lote.front());
            lote.pop_front();
            tarea();
        }
    }
}

void HiloPrincipal::cerrar() {
    std::deque<std::function<void()>> descartadas;
    {
        auto cola = cola_.bloquear();
        cola->cerrada = true;
        descartadas.swap(cola->tareas);
    }
    // Destroyed outside the lock: a dropped closure may own promises whose waiters wake now.
}

bool HiloPrincipal::cerrado() {
    return cola_.bloquear()->cerrada;
}

}  // namespace caja::marco
