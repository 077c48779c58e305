#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "impresora/src/cola.hpp"
#include "impresora/src/vigilante.hpp"
#include "impresora/src/windows/winspool.hpp"

// The Windows spooler as the printer port's spooler: the printer list from EnumPrintersW and
// GetDefaultPrinterW, each ticket as one pass-through job ("RAW", or "XPS_PASS" for an XPS
// driver) followed by a watcher that deletes it when it stays stuck.
namespace impresora::windows {

// Starts a job's watch; the program's runs it on a detached thread of its own.
using LanzadorDeVigilantes = std::function<void(std::function<void()>)>;

class ColaWindows final : public Cola {
  public:
    ColaWindows(std::shared_ptr<Winspool> winspool, Tiempo tiempo = Tiempo::del_sistema(),
                LanzadorDeVigilantes lanzar = lanzar_vigilante);

    std::expected<ListaDeImpresoras, std::string> listar() override;
    ResultadoDeImpresion enviar(std::string_view impresora, std::string_view datos,
                                std::string_view titulo) override;

  private:
    std::shared_ptr<Winspool> winspool_;
    Tiempo tiempo_;
    LanzadorDeVigilantes lanzar_;
};

// OpenPrinterW with the default access. A name Windows does not know is NoExiste.
std::expected<Manejador, FalloDeImpresion> abrir_impresora(Winspool& winspool,
                                                           std::string_view nombre);

// "\"{printer}\" {what went wrong}: {the system's text for the code}".
Fallo fallo_de_cola(Winspool& winspool, std::string_view impresora, std::string_view que,
                    CodigoDeWindows codigo);

// Follows job trabajo of printer nombre through its own handle until it is done, gone or
// deleted for being stuck. A printer that cannot be opened again ends the watch silently.
void vigilar_trabajo(Winspool& winspool, std::string_view nombre, std::uint32_t trabajo,
                     const Tiempo& tiempo);

}  // namespace impresora::windows
