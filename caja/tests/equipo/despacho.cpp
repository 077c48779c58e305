/*
 * Checks that a message whose tipo is "equipo" is answered by the equipo handler inside
 * atender_mensaje and never reaches the agent callback, whether its action is valid or missing.
 */
#include <gtest/gtest.h>

#include "caja/src/mensaje.hpp"
#include "caja/tests/equipo/mensajes_de_prueba.hpp"

namespace caja::equipo {

namespace {

using pruebas::MensajesDeEquipo;

// The shell tries "equipo" first, and a matched type always answers, its refusals included.
TEST_F(MensajesDeEquipo, ElMensajeDeLaPaginaLlegaAlManejadorDelEquipo) {
    auto atender_texto = [&](std::string texto) {
        ContextoDelMensaje contexto{
            .aplicacion = aplicacion_, .texto = std::move(texto), .datos_equipo = datos_};
        return atender_mensaje(std::move(contexto), [](std::shared_ptr<impresora::Actividad>) {
            ADD_FAILURE() << "the message went to the agent";
            return std::shared_ptr<impresora::Impresion>();
        });
    };
    EXPECT_EQ(
        atender_texto(R"({"tipo":"equipo","accion":"leer","id":5})"),
        R"({"carpeta":{"archivos":0,"bytes":0,"existe":false,"modificadaEn":null},"equipo":null,"id":5,"noSePudoApartar":false,"ok":true})");
    // Blanks around the object and a repeated "tipo" key still parse; with no "accion" the reply
    // is the invalid-action error, still echoing the request's id "a".
    EXPECT_EQ(
        atender_texto(R"( {"id":"a","tipo":"equipo","tipo":"equipo"} )"),
        R"({"error":"PEDIDO_INVALIDO","id":"a","mensaje":"La accion de equipo no es valida","ok":false})");
}

}  // namespace

}  // namespace caja::equipo
