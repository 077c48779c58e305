#pragma once

#include <string>

namespace comun {

// How a failed system call reads wherever the program shows it: the system's message for the
// code, then " (os error {code})".
std::string texto_de_error_del_sistema(int codigo);

// The same for the calling thread's last error (errno here).
std::string texto_del_ultimo_error();

}  // namespace comun
