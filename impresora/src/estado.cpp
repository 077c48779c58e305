/*
 * Picks the one word for a printer's bits by checking in priority order, so a printer that is both
 * offline and out of paper reads "sin conexión".
 */
#include "impresora/src/estado.hpp"

namespace impresora {

std::string_view palabra_de_estado(std::uint32_t atributos, std::uint32_t estado) {
    // The WORK_OFFLINE attribute counts the same as the OFFLINE or NOT_AVAILABLE status.
    if ((atributos & ATRIBUTO_TRABAJAR_SIN_CONEXION) != 0 ||
        (estado & (ESTADO_SIN_CONEXION | ESTADO_NO_DISPONIBLE)) != 0) {
        return PALABRA_SIN_CONEXION;
    }
    if ((estado & ESTADO_SIN_PAPEL) != 0) {
        return PALABRA_SIN_PAPEL;
    }
    if ((estado & ESTADO_PAUSADA) != 0) {
        return PALABRA_PAUSADA;
    }
    if ((estado & ESTADO_CON_ERROR) != 0) {
        return PALABRA_CON_ERROR;
    }
    return PALABRA_LISTA;
}

}  // namespace impresora
