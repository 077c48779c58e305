#include <time.h>

#include <cerrno>

#include "impresora/src/avisos.hpp"

namespace impresora {

bool esperar_tres_segundos() {
    // Against the monotonic clock, so a change of the wall clock neither shortens nor stretches
    // the wait; a signal only interrupts it, and it goes on for what is left.
    timespec fin;
    clock_gettime(CLOCK_MONOTONIC, &fin);
    fin.tv_sec += 3;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &fin, nullptr) == EINTR) {
    }
    return true;
}

}  // namespace impresora
