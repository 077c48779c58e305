/*
 * Turns Windows error codes into text. codigo_de_windows wraps GetLastError as an HRESULT.
 * mensaje_de_windows asks FormatMessageW for the code's text: from the system table, or, when the
 * NTSTATUS bit is set, from ntdll's table with that bit cleared.
 */
#include <windows.h>

#include "comun/errores_win32.hpp"

namespace comun {

namespace {

// NTSTATUS values wrapped as HRESULTs carry this bit; their texts live in ntdll's message table.
constexpr CodigoDeWindows BIT_DE_NTSTATUS = 0x10000000;

std::string formatear(DWORD banderas, HMODULE origen, DWORD codigo) {
    wchar_t* texto = nullptr;
    DWORD largo = FormatMessageW(banderas | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                     FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 origen, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    // A code with no message gives an empty string. Otherwise the buffer FormatMessageW allocated
    // is freed once its text has been converted.
    if (largo == 0 || texto == nullptr) {
        return {};
    }
    std::string mensaje =
        limpiar_mensaje_de_windows({reinterpret_cast<const char16_t*>(texto), largo});
    LocalFree(texto);
    return mensaje;
}

}  // namespace

CodigoDeWindows codigo_de_windows() {
    return hresult_de_win32(GetLastError());
}

std::string mensaje_de_windows(CodigoDeWindows codigo) {
    if ((codigo & BIT_DE_NTSTATUS) == 0) {
        return formatear(0, nullptr, codigo);
    }
    // ntdll is loaded only for this one FormatMessageW call and released right after, and only if
    // the load succeeded.
    HMODULE ntdll = LoadLibraryExA("ntdll.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    std::string mensaje = formatear(FORMAT_MESSAGE_FROM_HMODULE, ntdll, codigo & ~BIT_DE_NTSTATUS);
    if (ntdll != nullptr) {
        FreeLibrary(ntdll);
    }
    return mensaje;
}

}  // namespace comun
