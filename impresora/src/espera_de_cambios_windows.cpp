#include <windows.h>

#include "impresora/src/avisos.hpp"

namespace impresora {

namespace {

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, missing from the cross compiler's headers.
constexpr DWORD TEMPORIZADOR_DE_ALTA_RESOLUCION = 0x00000002;
// A relative due time, in units of 100 ns.
constexpr LONGLONG TRES_SEGUNDOS = -30'000'000;

bool esperar_con_temporizador() {
    HANDLE temporizador =
        CreateWaitableTimerExW(nullptr, nullptr, TEMPORIZADOR_DE_ALTA_RESOLUCION, TIMER_ALL_ACCESS);
    if (temporizador == nullptr) {
        return false;
    }
    LARGE_INTEGER plazo;
    plazo.QuadPart = TRES_SEGUNDOS;
    bool esperado = SetWaitableTimer(temporizador, &plazo, 0, nullptr, nullptr, FALSE) &&
                    WaitForSingleObject(temporizador, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(temporizador);
    return esperado;
}

}  // namespace

bool esperar_tres_segundos() {
    if (!esperar_con_temporizador()) {
        Sleep(3000);
    }
    return true;
}

}  // namespace impresora
