#pragma once

#include <memory>

#include "impresora/src/actividad.hpp"
#include "impresora/src/cola.hpp"
#include "impresora/src/impresion.hpp"
#include "impresora/src/simulada.hpp"

namespace impresora {

// The printer port over this machine's spooler and the simulated printer. Every print marks
// the register busy in Actividad from its first step to its return, whatever the outcome.
class ImpresionLocal final : public Impresion {
  public:
    ImpresionLocal(std::shared_ptr<Actividad> actividad, std::unique_ptr<Cola> cola,
                   ImpresoraSimulada simulada = ImpresoraSimulada());

    std::expected<ListaDeImpresoras, std::string> listar_impresoras() override;
    ResultadoDeImpresion imprimir(std::string_view impresora, std::string_view datos,
                                  std::string_view titulo,
                                  std::optional<std::string_view> vista_previa) override;

  private:
    std::shared_ptr<Actividad> actividad_;
    std::unique_ptr<Cola> cola_;
    ImpresoraSimulada simulada_;
};

// The port the program uses: the system's spooler, the simulated printer in the data folder.
std::shared_ptr<Impresion> crear_impresion(std::shared_ptr<Actividad> actividad);

}  // namespace impresora
