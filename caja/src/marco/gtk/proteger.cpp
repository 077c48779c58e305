/*
 * Runs the work through comun::ejecutar_protegido, and ends the process with the panic code when
 * that reports failure.
 */
#include "caja/src/marco/gtk/proteger.hpp"

#include "caja/src/marco/proceso.hpp"
#include "comun/panico.hpp"

namespace caja::marco::gtk {

void proteger(const std::function<void()>& trabajo) {
    if (!comun::ejecutar_protegido(trabajo)) {
        terminar_proceso(comun::CODIGO_DE_PANICO);
    }
}

}  // namespace caja::marco::gtk
