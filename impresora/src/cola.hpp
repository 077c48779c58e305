#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "impresora/src/impresion.hpp"

namespace impresora {

// The operating system's print spooler, as the printer port needs it. Each system has one
// implementation (CUPS here); both operations may run on many threads at once.
class Cola {
  public:
    virtual ~Cola() = default;

    // The spooler's printers in its own order, each with its state word; or the failure text.
    virtual std::expected<ListaDeImpresoras, std::string> listar() = 0;

    // Hands the ticket to the spooler as one raw job titled titulo, and starts the job's
    // watcher once the spooler holds it whole.
    virtual ResultadoDeImpresion enviar(std::string_view impresora, std::string_view datos,
                                        std::string_view titulo) = 0;
};

// The spooler of the system the program runs on.
std::unique_ptr<Cola> cola_del_sistema();

}  // namespace impresora
