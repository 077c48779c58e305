// The printer port over the system's real spooler, through the same cases on every system: the
// CUPS layer against a private cupsd, the Windows layer under Wine against the same kind of
// scheduler. A case either system answers differently is a fault of one of the layers.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "comun/base64.hpp"
#include "comun/json/lector.hpp"
#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/actividad.hpp"
#include "impresora/src/impresion_local.hpp"
#include "impresora/src/protocolo.hpp"
#include "impresora/tests/registro_de_prueba.hpp"
#include "impresora/tests/sala/comun_de_sala.hpp"
#include "impresora/tests/sistema_de_impresion.hpp"
#include "impresora/tests/ticket_de_prueba.hpp"
#include "impresora/tests/tiempo_de_prueba.hpp"

namespace {

using namespace impresora;
using impresora::pruebas::SistemaDeImpresionDePrueba;

using impresora::pruebas::ticket_de;

class PuertoDelSistema : public ::testing::Test {
  protected:
    ~PuertoDelSistema() override {
        // The watchers of this test's jobs wake, find their scheduler gone and end with it.
        sistema_.reset();
        tiempo_.terminar_vigilantes();
    }

    ImpresionLocal puerto() {
        return ImpresionLocal(actividad_, sistema_->cola(tiempo_.tiempo()),
                              ImpresoraSimulada(ImpresoraSimulada::Entorno{
                                  .carpeta = [carpeta = datos_ / "simulada"] { return carpeta; },
                                  .hora = [] { return HoraLocal{2025, 3, 3, 14, 5, 9}; },
                                  .trabajos = &trabajos_simulados_}));
    }

    pruebas::TiempoInterrumpible tiempo_;
    std::unique_ptr<SistemaDeImpresionDePrueba> sistema_ =
        pruebas::sistema_de_impresion_de_prueba();
    comun::pruebas::CarpetaTemporal datos_;
    std::atomic<std::uint32_t> trabajos_simulados_{0};
    std::shared_ptr<Actividad> actividad_ = std::make_shared<Actividad>();
};

TEST_F(PuertoDelSistema, LaColaApareceLista) {
    auto lista = puerto().listar_impresoras();
    ASSERT_TRUE(lista.has_value()) << lista.error();
    ASSERT_EQ(lista->size(), 2u);
    EXPECT_EQ(lista->front(), sistema_->registro_de_la_cola());
    EXPECT_TRUE(lista->back().simulada);
}

TEST_F(PuertoDelSistema, ElTicketLlegaByteAByte) {
    auto impresion = puerto();
    const std::vector<std::string> tickets = {ticket_de(256 * 3, 1), ticket_de(300 * 1024 + 7, 2)};
    std::vector<std::uint32_t> numeros;
    for (const std::string& ticket : tickets) {
        auto numero =
            impresion.imprimir(sistema_->nombre_de_la_cola(), ticket, "Ticket", std::nullopt);
        ASSERT_TRUE(numero.has_value()) << texto_del_fallo(numero.error());
        numeros.push_back(*numero);
    }
    EXPECT_GT(numeros[0], 0u);
    EXPECT_NE(numeros[0], numeros[1]);
    std::vector<std::string> recibidos = sistema_->esperar_tickets(tickets.size());
    ASSERT_EQ(recibidos.size(), tickets.size());
    EXPECT_TRUE(recibidos == tickets) << "a ticket changed on the way";
    EXPECT_FALSE(actividad_->sin_uso());
}

TEST_F(PuertoDelSistema, UnNombreQueElSistemaNoConoceNoExiste) {
    auto impresion = puerto();
    const std::string nombres[] = {
        "nada",
        sistema_->nombre_de_la_cola() + " ",
        "Simulada (guarda en archivo) ",
        "simulada (guarda en archivo)",
        "ñandú \U0001F9FE",
        // A spooler that reads the name as a C string would print these to the real queue.
        sistema_->nombre_de_la_cola() + std::string("\0x", 2),
        std::string("\0", 1) + sistema_->nombre_de_la_cola(),
        std::string(NOMBRE_SIMULADA) + std::string("\0", 1),
    };
    for (const std::string& nombre : nombres) {
        EXPECT_EQ(impresion.imprimir(nombre, "x", "Ticket", std::nullopt),
                  std::unexpected(
                      FalloDeImpresion(NoExiste{"No existe la impresora \"" + nombre + "\""})))
            << nombre;
    }
    // Nothing of the above reached the queue: the first ticket it prints is the next one.
    ASSERT_TRUE(impresion.imprimir(sistema_->nombre_de_la_cola(), "bueno", "Ticket", std::nullopt));
    EXPECT_EQ(sistema_->esperar_tickets(1), std::vector<std::string>{"bueno"});
    EXPECT_EQ(trabajos_simulados_, 0u);
}

TEST_F(PuertoDelSistema, UnaColaQueNoAceptaTrabajosDiceLoQueDijoElSistema) {
    const std::string texto = sistema_->rechazar_trabajos();
    const std::string cola = sistema_->nombre_de_la_cola();
    EXPECT_EQ(puerto().imprimir(cola, "x", "Ticket", std::nullopt),
              std::unexpected(
                  FalloDeImpresion(Fallo{"\"" + cola + "\" no aceptó el trabajo: " + texto})));
}

// The page's request, from its JSON text to the printer and back to the reply and the log.
TEST_F(PuertoDelSistema, UnPedidoDeLaPaginaLlegaALaImpresoraYSeRegistra) {
    pruebas::RegistroDePrueba registro;
    pruebas::SalaDePrueba sala;
    auto impresion = puerto();
    const std::string cola = sistema_->nombre_de_la_cola();
    const std::string ticket = ticket_de(64 * 1024, 3);

    const std::string respuesta = atender_pedido(
        fmt::format(R"({{"datos":"{}","id":"t1","impresora":"{}","tipo":"imprimir"}})",
                    comun::codificar_base64(ticket), cola),
        impresion, *sala.sala);

    auto leida = comun::json::leer_json(respuesta);
    ASSERT_TRUE(leida && leida->contains("trabajo")) << respuesta;
    const auto trabajo = (*leida)["trabajo"].get<std::uint32_t>();
    EXPECT_EQ(respuesta, fmt::format(R"({{"id":"t1","ok":true,"trabajo":{}}})", trabajo));
    EXPECT_EQ(sistema_->esperar_tickets(1), std::vector<std::string>{ticket});
    EXPECT_EQ(registro.contenido(), fmt::format("{}INFO Trabajo {} a \"{}\" (65536 bytes)\n",
                                                pruebas::RegistroDePrueba::PREFIJO, trabajo, cola));
}

}  // namespace
