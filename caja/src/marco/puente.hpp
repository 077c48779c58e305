#pragma once

#include <functional>

#include "caja/src/marco/contexto.hpp"
#include "caja/src/marco/llamada.hpp"

namespace caja::marco {

using ManejadorDeComandos = std::function<void(Llamada)>;

// Hands a page call to the command handler when the context's permission allows it; otherwise
// rejects it with the refusal text and the handler never sees it. Runs on the main thread.
void despachar_llamada(const Contexto& contexto, const ManejadorDeComandos& manejador,
                       Llamada llamada);

}  // namespace caja::marco
