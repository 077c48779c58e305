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

// How a process that was asked to restart ends when its new copy could not be started.
inline constexpr int CODIGO_DE_REINICIO_FALLIDO = 1;

// The exit code after a restart's launch: 0 once the new copy has started. When it could not
// start, the failure is logged at ERROR ("No se pudo reiniciar: {}") and also told on standard
// error, which outlives a missing log, and the code is CODIGO_DE_REINICIO_FALLIDO: a restart
// that did not happen must not read as a clean exit.
int codigo_tras_reiniciar(const std::expected<void, std::string>& lanzado);

// Ends the process at once with this code, once standard output and error are flushed. Static
// destructors do not run: detached worker threads may still be using what they would destroy.
[[noreturn]] void terminar_proceso(int codigo);

}  // namespace caja::marco
