#pragma once

#include <memory>

#include "caja/src/arranque.hpp"
#include "caja/src/comando.hpp"
#include "caja/src/marco/aplicacion.hpp"

namespace caja {

// What the register's application is built from: the single-instance guard first (a second start
// hands over and ends before anything else), start at login under the product's name with no
// arguments, the page command and the start-up.
marco::Constructor constructor_de_la_caja(std::shared_ptr<Despacho> despacho,
                                          PiezasDelArranque piezas);

}  // namespace caja
