/*
 * Checks palabra_de_estado against a table in which the first applicable row wins. Being offline,
 * by attribute or by state, outranks paused; out of paper outranks paused; paused outranks error.
 * Other bits, and every attribute bit except working offline, leave "lista".
 */
#include "impresora/src/estado.hpp"

#include <gtest/gtest.h>

namespace {

using namespace impresora;

TEST(PalabraDeEstado, LaPrimeraFilaQueAplicaGana) {
    struct Caso {
        std::uint32_t atributos;
        std::uint32_t estado;
        std::string_view palabra;
    };
    const Caso casos[] = {
        {0, 0, "lista"},
        {ATRIBUTO_TRABAJAR_SIN_CONEXION, 0, "sin conexión"},
        {0, ESTADO_SIN_CONEXION, "sin conexión"},
        {0, ESTADO_NO_DISPONIBLE, "sin conexión"},
        {0, ESTADO_SIN_CONEXION | ESTADO_PAUSADA, "sin conexión"},
        {0, ESTADO_SIN_PAPEL | ESTADO_PAUSADA, "sin papel"},
        {0, ESTADO_PAUSADA | ESTADO_CON_ERROR, "pausada"},
        {0, ESTADO_CON_ERROR, "con error"},
        {0, ESTADO_PAPEL_ATASCADO, "lista"},
        {0, ESTADO_IMPRIMIENDO | ESTADO_POCO_TONER | ESTADO_PUERTA_ABIERTA, "lista"},
        {~ATRIBUTO_TRABAJAR_SIN_CONEXION, 0, "lista"},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(palabra_de_estado(caso.atributos, caso.estado), caso.palabra)
            << std::hex << caso.atributos << " " << caso.estado;
    }
    // "sin conexión" has 12 characters, but ó takes two bytes in UTF-8, so the constant holds 13
    // bytes.
    EXPECT_EQ(PALABRA_SIN_CONEXION.size(), 13u);
}

}  // namespace
