/*
 * Checks what constructor_de_la_caja builds: exactly two plugins, the single-instance one first,
 * acting on a second launch, then a start-at-login entry with the expected name and no arguments,
 * plus a command handler and a startup callback.
 */
#include "caja/src/programa.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "caja/tests/shell/caja_de_prueba.hpp"

namespace caja {

namespace {

TEST(Programa, LaInstanciaUnicaVaPrimeroYElArranqueSinArgumentos) {
    auto despacho = std::make_shared<Despacho>(pruebas::fabrica_de_prueba());
    marco::Constructor constructor = constructor_de_la_caja(despacho, PiezasDelArranque{});
    ASSERT_EQ(constructor.complementos.size(), 2u);
    const auto* unica = std::get_if<marco::InstanciaUnica>(&constructor.complementos[0]);
    ASSERT_NE(unica, nullptr);
    EXPECT_TRUE(unica->al_segundo_arranque);
    const auto* sesion = std::get_if<marco::ArranqueAlIniciarSesion>(&constructor.complementos[1]);
    ASSERT_NE(sesion, nullptr);
    EXPECT_EQ(sesion->nombre, "Vorbel Caja");
    EXPECT_TRUE(sesion->argumentos.empty());
    EXPECT_TRUE(constructor.manejador_de_comandos);
    EXPECT_TRUE(constructor.al_arrancar);
}

}  // namespace

}  // namespace caja
