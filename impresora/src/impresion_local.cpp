/*
 * Routes the printer port between the machine's spooler and the simulated printer. Listing asks
 * the spooler and appends the simulated printer's record. Printing sends the ticket to the
 * simulated printer when that name is given, and to the spooler otherwise.
 */
#include "impresora/src/impresion_local.hpp"

#include <utility>

namespace impresora {

ImpresionLocal::ImpresionLocal(std::shared_ptr<Actividad> actividad, std::unique_ptr<Cola> cola,
                               ImpresoraSimulada simulada)
    : actividad_(std::move(actividad)), cola_(std::move(cola)), simulada_(std::move(simulada)) {}

std::expected<ListaDeImpresoras, std::string> ImpresionLocal::listar_impresoras() {
    auto lista = cola_->listar();
    if (lista) {
        // The simulated printer is added only when the spooler produced a list, so a spooler error
        // is returned unchanged.
        lista->push_back(simulada_.registro());
    }
    return lista;
}

ResultadoDeImpresion ImpresionLocal::imprimir(std::string_view impresora, std::string_view datos,
                                              std::string_view titulo,
                                              std::optional<std::string_view> vista_previa) {
    // Built before the name check, so both branches and every outcome run under the busy mark
    // until return.
    MarcaDeImpresion marca(*actividad_);
    if (impresora == NOMBRE_SIMULADA) {
        return simulada_.guardar(datos, titulo, vista_previa);
    }
    return cola_->enviar(impresora, datos, titulo);
}

}  // namespace impresora
