#pragma once

#include <expected>
#include <memory>
#include <string>

#include "caja/src/marco/aplicacion.hpp"

namespace caja::marco::gtk {

// Builds the application on GTK 3 + WebKitGTK, on the thread that will run its loop. The plug-ins
// start first, in their order: a second start hands its arguments over to the running copy and
// ends the process here with exit code 0, before GTK is touched. Fails when the desktop cannot be
// opened or a plug-in cannot start.
std::expected<std::shared_ptr<Aplicacion>, std::string> construir(Constructor constructor,
                                                                  Contexto contexto);

}  // namespace caja::marco::gtk
