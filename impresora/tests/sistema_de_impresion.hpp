#pragma once

// The system's spooler in a test, the same way on every system: a raw queue of a scheduler of
// the test's own, whose device is a loopback listener playing a network receipt printer. The
// cases in puerto_del_sistema.cpp run against it on each system, so the spooler layers of all
// systems answer the same cases the same way.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "impresora/src/cola.hpp"
#include "impresora/src/impresion.hpp"
#include "impresora/src/vigilante.hpp"

namespace impresora::pruebas {

class SistemaDeImpresionDePrueba {
  public:
    virtual ~SistemaDeImpresionDePrueba() = default;

    // The spooler layer the program uses on this system, reaching the test's scheduler; its job
    // watchers keep the given time.
    virtual std::unique_ptr<Cola> cola(Tiempo tiempo) = 0;

    // The raw queue; it is the system's default printer.
    virtual std::string nombre_de_la_cola() const = 0;
    // The queue's record as this system's printer list shows it.
    virtual Impresora registro_de_la_cola() const = 0;

    // What the queue's device received, one text per job, once `cuantos` jobs arrived or the
    // wait ran out.
    virtual std::vector<std::string> esperar_tickets(std::size_t cuantos) = 0;

    // From now on the spooler refuses to start a job on the queue; returns the system's own
    // text for that refusal.
    virtual std::string rechazar_trabajos() = 0;
};

// This system's: CUPS with a private cupsd, or the Windows spooler under Wine.
std::unique_ptr<SistemaDeImpresionDePrueba> sistema_de_impresion_de_prueba();

}  // namespace impresora::pruebas
