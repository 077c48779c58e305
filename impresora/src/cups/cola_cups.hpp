#pragma once

#include <cstdint>
#include <string>

#include "impresora/src/cola.hpp"
#include "impresora/src/cups/cliente_cups.hpp"
#include "impresora/src/vigilante.hpp"

namespace impresora::cups {

// The spooler as CUPS serves it: the scheduler's destinations, raw jobs, and a watcher per job.
class ColaCups final : public Cola {
  public:
    explicit ColaCups(ServidorCups servidor = ServidorCups::del_entorno(),
                      Tiempo tiempo = Tiempo::del_sistema());

    std::expected<ListaDeImpresoras, std::string> listar() override;
    ResultadoDeImpresion enviar(std::string_view impresora, std::string_view datos,
                                std::string_view titulo) override;

  private:
    ServidorCups servidor_;
    // The clock and sleep of this queue's job watchers.
    Tiempo tiempo_;
};

// A job in a CUPS queue as the watcher sees it: each query and the cancellation use a
// connection of their own, so a long watch holds nothing open between polls.
class TrabajoCups final : public TrabajoEnCola {
  public:
    TrabajoCups(ServidorCups servidor, std::string nombre, std::uint32_t numero);

    // From job-state, job-state-reasons and job-printer-state-reasons; none when the scheduler
    // cannot be reached or no longer knows the job.
    std::optional<std::uint32_t> estado() override;
    // Cancel-Job; the failure is CUPS's text.
    std::expected<void, std::string> cancelar() override;

  private:
    ServidorCups servidor_;
    std::string nombre_;
    std::uint32_t numero_;
};

// Watches job numero of printer nombre on the calling thread until it is done, gone or
// cancelled. Ends at once, silently, when the printer cannot be opened again.
void vigilar_trabajo_cups(const ServidorCups& servidor, const std::string& nombre,
                          std::uint32_t numero, const Tiempo& tiempo);

}  // namespace impresora::cups
