/*
 * Returns the text of a print failure, whichever of its two kinds it holds.
 */
#include "impresora/src/impresion.hpp"

namespace impresora {

const std::string& texto_del_fallo(const FalloDeImpresion& fallo) {
    return std::visit([](const auto& variante) -> const std::string& { return variante.texto; },
                      fallo);
}

}  // namespace impresora
