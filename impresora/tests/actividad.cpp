#include "impresora/src/actividad.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using impresora::Actividad;
using namespace std::chrono_literals;

// A monotonic clock that moves only when the test says so.
struct RelojDePrueba {
    Actividad::Instante ahora{std::chrono::hours(1000)};
    void avanzar(std::chrono::nanoseconds cuanto) { ahora += cuanto; }
    Actividad::Reloj reloj() {
        return [this] { return ahora; };
    }
};

TEST(Actividad, AlArrancarEstaSinUsoYDesocupada) {
    RelojDePrueba reloj;
    Actividad actividad(reloj.reloj());
    EXPECT_TRUE(actividad.sin_uso());
    EXPECT_TRUE(actividad.desocupada());
}

TEST(Actividad, ImpresionesQueSeSolapanCuentanHastaQueTerminaLaUltima) {
    RelojDePrueba reloj;
    Actividad actividad(reloj.reloj());
    actividad.empezar_impresion();
    actividad.empezar_impresion();
    EXPECT_FALSE(actividad.sin_uso());
    EXPECT_FALSE(actividad.desocupada());

    reloj.avanzar(10s);
    actividad.terminar_impresion();
    reloj.avanzar(1000s);
    EXPECT_FALSE(actividad.desocupada()) << "one print is still running";

    actividad.terminar_impresion();  // the last one ends here
    reloj.avanzar(599s);
    EXPECT_FALSE(actividad.desocupada());
    reloj.avanzar(1s);
    EXPECT_TRUE(actividad.desocupada());
    EXPECT_FALSE(actividad.sin_uso()) << "a print happened in this run";
}

TEST(Actividad, SeisCientosSegundosEnterosNoMenos) {
    RelojDePrueba reloj;
    Actividad actividad(reloj.reloj());
    actividad.empezar_impresion();
    actividad.terminar_impresion();
    reloj.avanzar(599s + 900ms);
    EXPECT_FALSE(actividad.desocupada());
    reloj.avanzar(100ms);
    EXPECT_TRUE(actividad.desocupada());
}

TEST(Actividad, UnRelojQueRetrocedeNoLaDaPorDesocupada) {
    RelojDePrueba reloj;
    Actividad actividad(reloj.reloj());
    actividad.empezar_impresion();
    actividad.terminar_impresion();
    reloj.avanzar(-1s);
    EXPECT_FALSE(actividad.desocupada());
}

TEST(Actividad, TerminarSinImpresionesNoDejaLaCuentaDebajoDeCero) {
    RelojDePrueba reloj;
    Actividad actividad(reloj.reloj());
    actividad.terminar_impresion();
    EXPECT_FALSE(actividad.sin_uso()) << "the end still counts as the last print";
    reloj.avanzar(600s);
    EXPECT_TRUE(actividad.desocupada()) << "nothing should count as printing";
}

TEST(Actividad, UnCandadoEnvenenadoLaDejaOcupadaParaSiempre) {
    RelojDePrueba reloj;
    bool fallar = false;
    Actividad actividad([&] {
        if (fallar) {
            throw std::runtime_error("reloj roto");
        }
        return reloj.ahora;
    });
    fallar = true;
    EXPECT_THROW(actividad.terminar_impresion(), std::runtime_error);
    fallar = false;

    actividad.empezar_impresion();
    actividad.terminar_impresion();
    reloj.avanzar(10000s);
    EXPECT_FALSE(actividad.sin_uso());
    EXPECT_FALSE(actividad.desocupada());
}

TEST(Actividad, MuchosHilosVuelvenAReposo) {
    RelojDePrueba reloj;
    Actividad actividad(reloj.reloj());
    std::vector<std::thread> hilos;
    for (int h = 0; h < 8; ++h) {
        hilos.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                impresora::MarcaDeImpresion marca(actividad);
            }
        });
    }
    for (auto& hilo : hilos) {
        hilo.join();
    }
    reloj.avanzar(600s);
    EXPECT_TRUE(actividad.desocupada());
}

}  // namespace
