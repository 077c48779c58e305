#include "impresora/src/impresion_local.hpp"

// Apart from ImpresionLocal so that what uses the port without the system's spooler (tests, a
// build whose spooler layer is not written yet) does not need one linked in.

namespace impresora {

std::shared_ptr<Impresion> crear_impresion(std::shared_ptr<Actividad> actividad) {
    return std::make_shared<ImpresionLocal>(std::move(actividad), cola_del_sistema());
}

}  // namespace impresora
