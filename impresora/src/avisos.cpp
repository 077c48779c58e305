/*
 * Counts changes in the printer list by polling and comparing each list with the last good one.
 */
#include "impresora/src/avisos.hpp"

#include <optional>
#include <utility>

namespace impresora {

void vigilar_cambios(std::shared_ptr<Impresion> impresion, std::shared_ptr<Cambios> cambios,
                     const EsperaDeCambios& esperar) {
    std::optional<ListaDeImpresoras> anterior;
    if (auto primera = impresion->listar_impresoras()) {
        // If this first list fails, the first later success counts as a change.
        anterior = std::move(*primera);
    }
    while (esperar()) {
        auto lista = impresion->listar_impresoras();
        if (!lista || (anterior && *anterior == *lista)) {
            continue;
        }
        cambios->contador.fetch_add(1);
        anterior = std::move(*lista);
    }
}

}  // namespace impresora
