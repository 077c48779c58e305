#include <windows.h>

#include <fmt/format.h>

#include "comun/error_del_sistema.hpp"
#include "comun/errores_win32.hpp"

namespace comun {

std::string texto_de_error_del_sistema(int codigo) {
    // FormatMessageW reads a plain Win32 error the same as its HRESULT.
    return fmt::format("{} (os error {})", mensaje_de_windows(static_cast<DWORD>(codigo)), codigo);
}

std::string texto_del_ultimo_error() {
    return texto_de_error_del_sistema(static_cast<int>(GetLastError()));
}

}  // namespace comun
