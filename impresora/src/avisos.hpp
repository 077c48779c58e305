#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "impresora/src/impresion.hpp"

namespace impresora {

// How many times the printer list has changed since start-up. Readers keep the value they saw
// and compare; only the poller adds to it.
struct Cambios {
    std::atomic<std::uint64_t> contador{0};
};

// Waits for the next poll and tells whether to go on; the program's wait lasts 3 seconds and
// always goes on.
using EsperaDeCambios = std::function<bool()>;

bool esperar_tres_segundos();

// The printer-change poller's body: lists the printers, then after every wait lists them again
// and adds 1 to the counter when the list differs from the last one obtained. A failed list
// counts nothing and keeps the last good one for comparison. Returns only when the wait says
// to stop, which the program's wait never does.
void vigilar_cambios(std::shared_ptr<Impresion> impresion, std::shared_ptr<Cambios> cambios,
                     const EsperaDeCambios& esperar = esperar_tres_segundos);

}  // namespace impresora
