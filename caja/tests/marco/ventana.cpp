#include "caja/src/marco/ventana.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "caja/tests/marco/despertares.hpp"

namespace caja::marco {

namespace {

using pruebas::Despertares;

// A window whose window manager acts on a maximize or a restore only when the test says so.
class VentanaConGestor final : public Ventana {
  public:
    explicit VentanaConGestor(std::shared_ptr<HiloPrincipal> hilo)
        : Ventana("caja", std::move(hilo)) {}

    bool pedida() const { return pedida_; }
    // Main thread: the manager applies what was asked and the window says so.
    void actuar() {
        maximizada_ = pedida_;
        avisar_cambio_de_estado();
    }

  protected:
    bool viva() const override { return true; }
    void aplicar(Solicitud solicitud) override {
        if (solicitud == Solicitud::Maximizar) {
            pedida_ = true;
        } else if (solicitud == Solicitud::Desmaximizar) {
            pedida_ = false;
        }
    }
    void aplicar_zoom(double) override {}
    bool responder(Consulta consulta) override {
        return consulta == Consulta::Maximizada && maximizada_;
    }

  private:
    bool pedida_ = false;
    bool maximizada_ = false;
};

TEST(Ventana, EsperarMaximizadaDespiertaCuandoElGestorActua) {
    Despertares despertares;
    auto hilo = std::make_shared<HiloPrincipal>(despertares.despertar());
    auto ventana = std::make_shared<VentanaConGestor>(hilo);
    std::expected<bool, std::string> lograda = false;
    std::thread trabajador([&] {
        (void)ventana->maximizar();
        lograda = ventana->esperar_maximizada(true, std::chrono::minutes(10));
    });
    // The request and the first query: the window is not maximized yet, so the worker waits.
    ASSERT_TRUE(despertares.esperar_a(2));
    hilo->ejecutar_pendientes();
    ventana->actuar();
    // Woken by the change, it asks again.
    ASSERT_TRUE(despertares.esperar_a(3));
    hilo->ejecutar_pendientes();
    trabajador.join();
    EXPECT_EQ(lograda, true);
}

TEST(Ventana, EsperarMaximizadaDiceElEstadoRealSiElGestorNoActuaATiempo) {
    Despertares despertares;
    auto hilo = std::make_shared<HiloPrincipal>(despertares.despertar());
    auto ventana = std::make_shared<VentanaConGestor>(hilo);
    std::expected<bool, std::string> lograda = true;
    std::thread trabajador([&] {
        (void)ventana->maximizar();
        lograda = ventana->esperar_maximizada(true, std::chrono::milliseconds(0));
    });
    ASSERT_TRUE(despertares.esperar_a(2));
    hilo->ejecutar_pendientes();
    // Past the limit it asks once more and answers what it finds.
    ASSERT_TRUE(despertares.esperar_a(3));
    hilo->ejecutar_pendientes();
    trabajador.join();
    EXPECT_TRUE(ventana->pedida());
    EXPECT_EQ(lograda, false);
}

}  // namespace

}  // namespace caja::marco
