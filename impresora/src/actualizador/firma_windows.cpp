#include "impresora/src/actualizador/ed25519.hpp"
#include "impresora/src/actualizador/firma.hpp"

namespace impresora::actualizador {

// Windows' CNG has no Ed25519: the check is our own.
bool firma_valida(const LlavePublica& llave, const Firma& firma, std::string_view mensaje) {
    return verificar_ed25519(llave, firma, mensaje);
}

}  // namespace impresora::actualizador
