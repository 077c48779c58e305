#pragma once

// What the page may do to its own window, from a worker thread: each call goes through the main
// thread, and returns the layer's error text when it cannot.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "caja/src/marco/aplicacion.hpp"

namespace caja {

// Waits for the main thread's answer: never call it there.
std::expected<bool, std::string> esta_maximizada(marco::Ventana& ventana);

// Queues the title-bar change for the main thread and returns at once: success means queued.
// It applies only if carga is still the window's load number when it runs there.
std::expected<void, std::string> pedir_barra(marco::Aplicacion& aplicacion,
                                             std::shared_ptr<marco::Ventana> ventana,
                                             bool decoraciones, std::uint64_t carga);

// The queued change itself (main thread): a request from a page that has since been replaced is
// dropped without a word.
void aplicar_barra(marco::Aplicacion& aplicacion, marco::Ventana& ventana, std::uint64_t carga,
                   bool decoraciones);

// The factor comes already clamped to 0.5 .. 1.5.
std::expected<void, std::string> poner_zoom(marco::Ventana& ventana, double factor);
// The window's own close request: the window hides to the tray.
std::expected<void, std::string> cerrar_ventana(marco::Ventana& ventana);
// Maximize and restore return once the window is in the new state (or after a short bound, when
// the window manager does not act on the request); on the main thread they do not wait.
std::expected<void, std::string> maximizar(marco::Ventana& ventana);
std::expected<void, std::string> minimizar(marco::Ventana& ventana);
std::expected<void, std::string> restaurar(marco::Ventana& ventana);

}  // namespace caja
