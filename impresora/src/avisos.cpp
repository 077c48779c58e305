#include "impresora/src/avisos.hpp"

#include <chrono>
#include <optional>
#include <thread>
#include <utility>

namespace impresora {

bool esperar_tres_segundos() {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return true;
}

void vigilar_cambios(std::shared_ptr<Impresion> impresion, std::shared_ptr<Cambios> cambios,
                     const EsperaDeCambios& esperar) {
    std::optional<ListaDeImpresoras> anterior;
    if (auto primera = impresion->listar_impresoras()) {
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
