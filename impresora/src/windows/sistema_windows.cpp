/*
 * On Windows, the program's spooler is a ColaWindows over the system's Winspool.
 */
#include "impresora/src/cola.hpp"
#include "impresora/src/windows/cola.hpp"

namespace impresora {

std::unique_ptr<Cola> cola_del_sistema() {
    return std::make_unique<windows::ColaWindows>(windows::winspool_del_sistema());
}

}  // namespace impresora
