// The page's requests end to end: through the protocol handler and the printer port to a raw
// queue of a private CUPS scheduler whose device is a listener of the test.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "comun/base64.hpp"
#include "comun/json/lector.hpp"
#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/cups/cola_cups.hpp"
#include "impresora/src/impresion_local.hpp"
#include "impresora/src/protocolo.hpp"
#include "impresora/tests/cupsd_de_prueba.hpp"
#include "impresora/tests/impresora_de_red.hpp"
#include "impresora/tests/registro_de_prueba.hpp"
#include "impresora/tests/sala/comun_de_sala.hpp"
#include "impresora/tests/tiempo_de_prueba.hpp"

namespace impresora {
namespace {

using pruebas::CupsdDePrueba;
using pruebas::ImpresoraDeRed;
using pruebas::RegistroDePrueba;

// The port prints through CUPS queues of the test's own scheduler and through a simulated printer
// that writes into a temporary folder with a fixed clock.
class ProtocoloConCups : public testing::Test {
  protected:
    // The body runs before any member is destroyed, so the scheduler and the time source still
    // exist while the port is reset and the watchers are woken.
    ~ProtocoloConCups() override {
        // Watchers of this test's jobs hold its time: the port goes first, then they are woken.
        puerto_.reset();
        cupsd_.detener();
        tiempo_.terminar_vigilantes();
    }

    std::string atender(std::string_view texto) {
        return atender_pedido(texto, *puerto_, *sala_.sala);
    }

    std::string carpeta_simulada() const { return (datos_ / "simulada").string(); }

    CupsdDePrueba cupsd_;
    pruebas::TiempoInterrumpible tiempo_;
    RegistroDePrueba registro_;
    comun::pruebas::CarpetaTemporal datos_;
    std::atomic<std::uint32_t> trabajos_simulados_{0};
    std::shared_ptr<Actividad> actividad_ = std::make_shared<Actividad>();
    // Declared after every member it captures or points at, so those are built first. The
    // simulated printer's clock is fixed and its job counter starts at 0, which makes its file
    // names predictable.
    std::unique_ptr<ImpresionLocal> puerto_ = std::make_unique<ImpresionLocal>(
        actividad_, std::make_unique<cups::ColaCups>(cupsd_.servidor(), tiempo_.tiempo()),
        ImpresoraSimulada(
            ImpresoraSimulada::Entorno{.carpeta = [this] { return datos_ / "simulada"; },
                                       .hora = [] { return HoraLocal{2025, 3, 3, 14, 5, 9}; },
                                       .trabajos = &trabajos_simulados_}));
    pruebas::SalaDePrueba sala_;
};

// The ticket mixes many byte values, NUL and high bytes included, so any change on the way shows.
// The job number comes from the scheduler, so it is read from the reply before the whole reply is
// compared.
TEST_F(ProtocoloConCups, UnMegaDeTicketLlegaALaImpresoraByteAByte) {
    ImpresoraDeRed red;
    cupsd_.agregar_cola("Caja1", red.dispositivo());
    std::string ticket(1 << 20, '\0');
    for (std::size_t i = 0; i < ticket.size(); ++i) {
        ticket[i] = static_cast<char>(i * 131 + i / 256);
    }

    const std::string respuesta =
        atender(R"({"datos":")" + comun::codificar_base64(ticket) +
                R"(","id":"t1","impresora":"Caja1","tipo":"imprimir","titulo":"Mesa 4"})");

    auto leida = comun::json::leer_json(respuesta);
    ASSERT_TRUE(leida && leida->contains("trabajo")) << respuesta << "\n" << cupsd_.registro();
    const auto trabajo = (*leida)["trabajo"].get<std::uint32_t>();
    EXPECT_GT(trabajo, 0u);
    EXPECT_EQ(respuesta, fmt::format(R"({{"id":"t1","ok":true,"trabajo":{}}})", trabajo));
    // Waits for the listener behind the queue to receive the bytes CUPS sent on.
    auto recibidos = red.esperar_tickets(1);
    ASSERT_EQ(recibidos.size(), 1u) << cupsd_.registro();
    EXPECT_TRUE(recibidos[0] == ticket) << "the ticket changed on the way";
    EXPECT_EQ(registro_.contenido(), fmt::format("{}INFO Trabajo {} a \"Caja1\" (1048576 bytes)\n",
                                                 RegistroDePrueba::PREFIJO, trabajo));
    // After a real job, the shared activity reports neither unused nor idle.
    EXPECT_FALSE(actividad_->sin_uso());
    EXPECT_FALSE(actividad_->desocupada());
}

// The queue Caja1 exists but the request names Cocina, so the reply is the missing-printer error.
TEST_F(ProtocoloConCups, UnaImpresoraQueNoExisteSeRespondeYSeRegistra) {
    cupsd_.agregar_cola("Caja1", "socket://127.0.0.1:9");
    EXPECT_EQ(atender(R"({"datos":"QQ==","id":9,"impresora":"Cocina","tipo":"imprimir"})"),
              R"({"error":"IMPRESORA_NO_EXISTE","id":9,"mensaje":"No existe la impresora )"
              R"(\"Cocina\"","ok":false})");
    EXPECT_EQ(registro_.contenido(),
              std::string(RegistroDePrueba::PREFIJO) + "ERROR No existe la impresora \"Cocina\"\n");
}

// A disabled queue is listed as "pausada", and the simulated printer comes after the scheduler's
// queues, with its folder as port.
TEST_F(ProtocoloConCups, LaListaDelPlanificadorTerminaEnLaSimulada) {
    ImpresoraDeRed red;
    cupsd_.agregar_cola("Caja1", red.dispositivo());
    cupsd_.deshabilitar("Caja1");
    EXPECT_EQ(atender(R"({"id":1,"tipo":"impresoras"})"),
              fmt::format(R"({{"id":1,"impresoras":[{{"driver":"Local Raw Printer",)"
                          R"("estado":"pausada","nombre":"Caja1","predeterminada":false,)"
                          R"("puerto":"{}","simulada":false}},{{"driver":"Vorbel Impresora",)"
                          R"j("estado":"lista","nombre":"Simulada (guarda en archivo)",)j"
                          R"("predeterminada":false,"puerto":"{}","simulada":true}}],"ok":true}})",
                          red.dispositivo(), carpeta_simulada()));
}

TEST_F(ProtocoloConCups, LaSimuladaGuardaElTicketYSuVistaPrevia) {
    EXPECT_EQ(atender(R"j({"datos":"G0AK","id":2,"impresora":"Simulada (guarda en archivo)",)j"
                      R"("tipo":"imprimir","titulo":"¡Hola, señor!","vistaPrevia":"Total: 5"})"),
              R"({"id":2,"ok":true,"trabajo":1})");
    // File names join the fixed time, the counter as 001 and the title, which arrives here as
    // "Hola--señor". The data go to .bin and the preview to .txt.
    const auto base = datos_ / "simulada" / "20250303-140509-001-Hola--señor";
    EXPECT_EQ(comun::pruebas::leer_todo(base.string() + ".bin"), "\x1b@\n");
    EXPECT_EQ(comun::pruebas::leer_todo(base.string() + ".txt"), "Total: 5");
    EXPECT_EQ(registro_.contenido(),
              std::string(RegistroDePrueba::PREFIJO) +
                  "INFO Trabajo 1 a \"Simulada (guarda en archivo)\" (3 bytes)\n");
}

}  // namespace
}  // namespace impresora
