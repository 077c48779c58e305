/*
 * Starts a Windows thread through _beginthreadex with the given stack reservation and waits for
 * it. If creation fails, it returns the text of the last system error.
 */
#include <process.h>
#include <windows.h>

#include <fmt/format.h>

#include "caja/src/contexto/hilo_con_pila.hpp"
#include "comun/error_del_sistema.hpp"

namespace caja::contexto {

namespace {

unsigned __stdcall correr_trabajo(void* dato) {
    (*static_cast<const std::function<void()>*>(dato))();
    return 0;
}

}  // namespace

// The name only helps debuggers, and the mingw-w64 headers this builds with lack
// SetThreadDescription: Windows threads go unnamed.
std::expected<void, std::string> ejecutar_en_hilo_con_pila(std::size_t pila, std::string_view,
                                                           const std::function<void()>& trabajo) {
    // _beginthreadex takes the stack size as a 32-bit unsigned, so larger requests are refused
    // rather than cut short.
    if (pila > 0xffffffffu) {
        return std::unexpected(fmt::format("pila demasiado grande: {} bytes", pila));
    }
    auto* dato = const_cast<std::function<void()>*>(&trabajo);
    auto hilo = reinterpret_cast<HANDLE>(_beginthreadex(
        nullptr, unsigned(pila), correr_trabajo, dato, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (hilo == nullptr) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    // Waiting without a timeout keeps trabajo, reached through dato, alive for the thread's whole
    // run.
    WaitForSingleObject(hilo, INFINITE);
    CloseHandle(hilo);
    return {};
}

}  // namespace caja::contexto
