// A restart asked for while a page call is answered waits for the answer to reach the page: the
// token that goes with the answer makes it when the layer lets go of it.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "caja/src/marco/aplicacion.hpp"
#include "caja/tests/doble/aplicacion_doble.hpp"

namespace caja::marco {

namespace {

class ReinicioRetenidoTest : public ::testing::Test {
  protected:
    ReinicioRetenidoTest()
        : aplicacion_(doble::AplicacionDoble::construir({}, Contexto{})),
          bucle_([aplicacion = aplicacion_] { aplicacion->ejecutar(); }) {}
    ~ReinicioRetenidoTest() override {
        aplicacion_->salir(0);
        bucle_.join();
    }

    // The loop still runs: a task posted now gets its turn.
    bool sigue_el_bucle() {
        std::promise<void> corrio;
        if (!aplicacion_->en_hilo_principal([&] { corrio.set_value(); })) {
            return false;
        }
        return corrio.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    int reinicios_al_terminar() {
        bucle_.join();
        bucle_ = std::thread([] {});
        return aplicacion_->reinicios();
    }

    std::shared_ptr<doble::AplicacionDoble> aplicacion_;
    std::thread bucle_;
};

TEST_F(ReinicioRetenidoTest, ElReinicioEsperaAQueSeSuelteLaRespuesta) {
    std::shared_ptr<void> tras_llegar;
    {
        ReinicioRetenido retenido(*aplicacion_);
        aplicacion_->reiniciar();
        tras_llegar = retenido.soltar();
    }
    ASSERT_TRUE(tras_llegar);
    EXPECT_TRUE(sigue_el_bucle());
    tras_llegar.reset();
    EXPECT_EQ(reinicios_al_terminar(), 1);
}

TEST_F(ReinicioRetenidoTest, SinReinicioPedidoNoHayNadaQueSoltar) {
    {
        ReinicioRetenido retenido(*aplicacion_);
        EXPECT_FALSE(retenido.soltar());
        // Once let go, the thread's restarts are made at once again.
    }
    EXPECT_TRUE(sigue_el_bucle());
    aplicacion_->reiniciar();
    EXPECT_EQ(reinicios_al_terminar(), 1);
}

TEST_F(ReinicioRetenidoTest, UnReinicioQueNadieSoltoSeHaceAlTerminar) {
    {
        ReinicioRetenido retenido(*aplicacion_);
        aplicacion_->reiniciar();
        EXPECT_TRUE(sigue_el_bucle());
    }
    EXPECT_EQ(reinicios_al_terminar(), 1);
}

TEST_F(ReinicioRetenidoTest, OtroHiloNoQuedaRetenido) {
    ReinicioRetenido retenido(*aplicacion_);
    std::thread([&] { aplicacion_->reiniciar(); }).join();
    EXPECT_EQ(reinicios_al_terminar(), 1);
    EXPECT_FALSE(retenido.soltar());
}

}  // namespace

}  // namespace caja::marco
