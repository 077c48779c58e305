#include "impresora/src/vigilante.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "comun/panico.hpp"
#include "impresora/tests/registro_de_prueba.hpp"
#include "impresora/tests/tiempo_de_prueba.hpp"

namespace {

using namespace impresora;
using namespace std::chrono_literals;
using impresora::pruebas::RegistroDePrueba;
using impresora::pruebas::TiempoDePrueba;

TEST(DecisionDelVigilante, Tabla) {
    struct Caso {
        std::optional<std::uint32_t> estado;
        std::chrono::seconds transcurrido;
        Decision decision;
    };
    const Caso casos[] = {
        // Gone or unreadable: the watch ends, whatever the time.
        {std::nullopt, 5s, Decision::terminar},
        {std::nullopt, 700s, Decision::terminar},
        // Done bits end it, also after the allowance.
        {TRABAJO_COMPLETO, 5s, Decision::terminar},
        {TRABAJO_IMPRESO | TRABAJO_SIN_PAPEL, 130s, Decision::terminar},
        {TRABAJO_BORRADO, 700s, Decision::terminar},
        {TRABAJO_BORRANDOSE | TRABAJO_IMPRIMIENDO, 700s, Decision::terminar},
        // Anything else waits out the grace.
        {0, 119s, Decision::seguir},
        {TRABAJO_PAUSADO, 119s, Decision::seguir},
        {0, 120s, Decision::cancelar},
        {TRABAJO_RECIBIENDOSE, 120s, Decision::cancelar},
        // Printing with nothing holding it up gets the allowance.
        {TRABAJO_IMPRIMIENDO, 120s, Decision::seguir},
        {TRABAJO_IMPRIMIENDO | TRABAJO_RECIBIENDOSE | 0x2000, 599s, Decision::seguir},
        {TRABAJO_IMPRIMIENDO, 600s, Decision::cancelar},
        {TRABAJO_IMPRIMIENDO | TRABAJO_SIN_PAPEL, 120s, Decision::cancelar},
        {TRABAJO_IMPRIMIENDO | TRABAJO_BLOQUEADO, 120s, Decision::cancelar},
        {TRABAJO_IMPRIMIENDO | TRABAJO_ESPERA_A_ALGUIEN, 120s, Decision::cancelar},
        {TRABAJO_IMPRIMIENDO | TRABAJO_CON_ERROR, 120s, Decision::cancelar},
        {TRABAJO_IMPRIMIENDO | TRABAJO_SIN_CONEXION, 120s, Decision::cancelar},
        {TRABAJO_IMPRIMIENDO | TRABAJO_PAUSADO, 120s, Decision::cancelar},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(decidir(caso.estado, caso.transcurrido), caso.decision)
            << (caso.estado ? std::to_string(*caso.estado) : "sin estado") << " a "
            << caso.transcurrido.count() << " s";
    }
}

// A job whose state is scripted poll by poll; the last state repeats.
class TrabajoGuionado final : public TrabajoEnCola {
  public:
    TrabajoGuionado(std::vector<std::optional<std::uint32_t>> guion,
                    std::expected<void, std::string> al_cancelar = {})
        : guion_(std::move(guion)), al_cancelar_(std::move(al_cancelar)) {}

    std::optional<std::uint32_t> estado() override {
        consultas += 1;
        return guion_[std::min(consultas, guion_.size()) - 1];
    }
    std::expected<void, std::string> cancelar() override {
        cancelaciones += 1;
        return al_cancelar_;
    }

    std::size_t consultas = 0;
    int cancelaciones = 0;

  private:
    std::vector<std::optional<std::uint32_t>> guion_;
    std::expected<void, std::string> al_cancelar_;
};

const std::string CANCELADO_7 =
    "[2025-01-02 03:04:05] ERROR Se cancelo el trabajo 7: seguia atorado en la cola de \"Caja "
    "1\". Asi no sale despues, sin nadie enfrente\n";

TEST(VigilarTrabajo, CadaCasoTerminaEnSuConsultaConSuLinea) {
    struct Caso {
        const char* que;
        std::vector<std::optional<std::uint32_t>> guion;
        std::size_t consultas;
        int cancelaciones;
        std::string registro;
    };
    const std::vector<Caso> casos = {
        {"se fue antes de la primera consulta", {std::nullopt}, 1, 0, ""},
        {"impreso enseguida", {TRABAJO_IMPRIMIENDO, TRABAJO_COMPLETO | TRABAJO_IMPRESO}, 2, 0, ""},
        // 5 s before every query: the 24th query is the first at 120 whole seconds.
        {"espera en una impresora pausada", {0}, 24, 1, CANCELADO_7},
        {"solo recibiéndose", {TRABAJO_RECIBIENDOSE}, 24, 1, CANCELADO_7},
        {"imprimiendo sin papel", {TRABAJO_IMPRIMIENDO | TRABAJO_SIN_PAPEL}, 24, 1, CANCELADO_7},
        {"imprimiendo sin trabas", {TRABAJO_IMPRIMIENDO}, 120, 1, CANCELADO_7},
        {"termina justo a los 600 s",
         [] {
             std::vector<std::optional<std::uint32_t>> guion(119, TRABAJO_IMPRIMIENDO);
             guion.push_back(TRABAJO_BORRADO);
             return guion;
         }(),
         120, 0, ""},
    };
    for (const Caso& caso : casos) {
        RegistroDePrueba registro;
        TiempoDePrueba tiempo;
        TrabajoGuionado trabajo(caso.guion);
        vigilar_trabajo(trabajo, "Caja 1", 7, tiempo.tiempo());
        EXPECT_EQ(trabajo.consultas, caso.consultas) << caso.que;
        EXPECT_EQ(trabajo.cancelaciones, caso.cancelaciones) << caso.que;
        EXPECT_EQ(tiempo.transcurrido(), 5s * caso.consultas) << "one 5 s sleep before each";
        EXPECT_EQ(registro.contenido(), caso.registro) << caso.que;
    }
}

TEST(VigilarTrabajo, UnaCancelacionRechazadaSeRegistraYNoSeReintenta) {
    RegistroDePrueba registro;
    TiempoDePrueba tiempo;
    TrabajoGuionado trabajo({0}, std::unexpected("Forbidden"));
    vigilar_trabajo(trabajo, "Caja 1", 42, tiempo.tiempo());
    EXPECT_EQ(trabajo.cancelaciones, 1);
    EXPECT_EQ(registro.contenido(),
              "[2025-01-02 03:04:05] ERROR El trabajo 42 sigue atorado en la cola de \"Caja 1\" "
              "y no se pudo cancelar: Forbidden\n");
}

TEST(VigilarTrabajo, UnRelojQueRetrocedeCuentaComoCero) {
    TrabajoGuionado trabajo({0});
    int siestas = 0;
    auto inicio = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    Tiempo tiempo{.ahora =
                      [&] {
                          // Behind the start on the first 30 polls, then far past it.
                          return siestas <= 30 ? inicio - 1s : inicio + 1000s;
                      },
                  .dormir = [&](std::chrono::steady_clock::duration) { siestas += 1; }};
    vigilar_trabajo(trabajo, "Caja 1", 1, tiempo);
    EXPECT_EQ(trabajo.consultas, 31u);
}

TEST(LanzarVigilante, UnFalloDentroTerminaSoloEseHilo) {
    auto gancho = comun::gancho_actual();
    std::atomic<int> informes{0};
    comun::instalar_gancho([&](const comun::InformacionDePanico&) { informes += 1; });
    lanzar_vigilante([] { comun::panico("falla el vigilante"); });
    lanzar_vigilante([] { throw std::runtime_error("otra falla"); });
    for (int i = 0; i < 3000 && informes.load() < 2; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(informes.load(), 2);

    std::promise<std::thread::id> hecho;
    lanzar_vigilante([&] { hecho.set_value(std::this_thread::get_id()); });
    auto futuro = hecho.get_future();
    ASSERT_EQ(futuro.wait_for(30s), std::future_status::ready);
    EXPECT_NE(futuro.get(), std::this_thread::get_id());
    comun::instalar_gancho(gancho);
}

}  // namespace
