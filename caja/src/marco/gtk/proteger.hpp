#pragma once

#include <functional>

namespace caja::marco::gtk {

// Runs a hook or handler from the event loop. A panic (or any exception) must not unwind through
// GTK's C frames: once the panic hook has reported it, the event loop's thread, and with it the
// process, ends with comun::CODIGO_DE_PANICO.
void proteger(const std::function<void()>& trabajo);

}  // namespace caja::marco::gtk
