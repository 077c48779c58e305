#pragma once

#include <expected>
#include <string>
#include <vector>

namespace caja::marco {

// The arguments this process was started with, the program path first.
std::expected<std::vector<std::string>, std::string> argumentos_del_proceso();

// Starts the running executable again, with the same arguments, environment and working folder,
// without waiting for it.
std::expected<void, std::string> lanzar_de_nuevo();

// Ends the process at once with this code, once standard output and error are flushed. Static
// destructors do not run: detached worker threads may still be using what they would destroy.
[[noreturn]] void terminar_proceso(int codigo);

}  // namespace caja::marco
