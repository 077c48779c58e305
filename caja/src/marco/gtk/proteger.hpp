#pragma once

#include <functional>

namespace caja::marco::gtk {

// The exit code of a process whose main thread panicked.
inline constexpr int CODIGO_DE_PANICO = 101;

// Runs a hook or handler from the event loop. A panic (or any exception) must not unwind through
// GTK's C frames: once the panic hook has reported it, the event loop's thread, and with it the
// process, ends with exit code 101.
void proteger(const std::function<void()>& trabajo);

}  // namespace caja::marco::gtk
