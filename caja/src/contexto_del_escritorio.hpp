#pragma once

#include "caja/src/contexto/contexto.hpp"
#include "caja/src/marco/contexto.hpp"

namespace caja {

// What the desktop layer takes of the application context: its identifier, the command
// permission, the page store and the default icon. The context is shared, never copied: the
// layer's calls read it from any thread.
marco::Contexto contexto_del_escritorio(std::shared_ptr<const contexto::Contexto> contexto);

}  // namespace caja
