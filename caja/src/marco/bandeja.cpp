/*
 * Sets a tray icon's tooltip on the main thread and waits for it, whatever thread asks.
 */
#include "caja/src/marco/bandeja.hpp"

#include <utility>

#include <fmt/format.h>

namespace caja::marco {

Bandeja::Bandeja(std::string id, std::shared_ptr<HiloPrincipal> hilo)
    : id_(std::move(id)), hilo_(std::move(hilo)) {}

std::string error_de_bandeja_quitada(std::string_view id) {
    return fmt::format("the tray icon `{}` no longer exists", id);
}

std::expected<void, std::string> Bandeja::poner_tooltip(std::string texto) {
    // The shared pointer keeps the icon alive until the queued task has run; this needs the icon
    // to be owned by a shared_ptr.
    std::shared_ptr<Bandeja> propia = shared_from_this();
    auto hecho = hilo_->esperar<bool>([propia, texto = std::move(texto)] {
        // Liveness is checked on the main thread, where removal happens; a dead icon gives false,
        // which becomes the "no longer exists" error below.
        if (!propia->viva()) {
            return false;
        }
        propia->aplicar_tooltip(texto);
        return true;
    });
    // esperar failed, so the loop could not run the task, and its text is passed on.
    if (!hecho) {
        return std::unexpected(hecho.error());
    }
    if (!*hecho) {
        return std::unexpected(error_de_bandeja_quitada(id_));
    }
    return {};
}

}  // namespace caja::marco
