#include "caja/src/reserva_de_hilos.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

#include "comun/panico.hpp"

namespace caja {

namespace {

using namespace std::chrono_literals;

TEST(ReservaDeHilos, CadaTrabajoEmpiezaAunqueLosDemasEstenBloqueados) {
    constexpr int TRABAJOS = 40;
    ReservaDeHilos reserva;
    // Every job waits for all the others to have started: with a fixed number of threads this
    // would never end.
    std::latch todos(TRABAJOS);
    std::atomic<int> terminados{0};
    for (int i = 0; i < TRABAJOS; ++i) {
        ASSERT_TRUE(reserva.ejecutar([&] {
            todos.arrive_and_wait();
            ++terminados;
        }));
    }
    todos.wait();
    EXPECT_GE(reserva.hilos(), static_cast<std::size_t>(TRABAJOS));
}

// With four threads, one of them kept from waits: three waits run, the rest line up; other jobs
// still start on the fourth, and past it line up too, never passing the cap.
TEST(ReservaDeHilos, ConTopeLasEsperasDejanSitioYLoDemasHaceCola) {
    ReservaDeHilos reserva(10s, {.hilos = 4, .para_lo_demas = 1});
    std::promise<void> soltar_esperas;
    std::shared_future<void> esperas_sueltas = soltar_esperas.get_future().share();
    std::atomic<int> esperas_en_curso{0};
    std::atomic<int> esperas_hechas{0};
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(reserva.ejecutar(
            [&] {
                ++esperas_en_curso;
                esperas_sueltas.wait();
                ++esperas_hechas;
            },
            ReservaDeHilos::Clase::Espera));
    }
    auto limite = std::chrono::steady_clock::now() + 10s;
    while (esperas_en_curso.load() < 3 && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(esperas_en_curso.load(), 3);
    // A short job runs beside the three waits.
    std::promise<void> corto;
    ASSERT_TRUE(reserva.ejecutar([&] { corto.set_value(); }));
    ASSERT_EQ(corto.get_future().wait_for(10s), std::future_status::ready);
    // A job that holds the fourth thread; the next lines up until it lets go.
    std::promise<void> largo_empezo;
    std::promise<void> soltar_largo;
    std::shared_future<void> largo_suelto = soltar_largo.get_future().share();
    ASSERT_TRUE(reserva.ejecutar([&] {
        largo_empezo.set_value();
        largo_suelto.wait();
    }));
    ASSERT_EQ(largo_empezo.get_future().wait_for(10s), std::future_status::ready);
    std::promise<void> en_cola;
    ASSERT_TRUE(reserva.ejecutar([&] { en_cola.set_value(); }));
    auto en_cola_hecho = en_cola.get_future();
    EXPECT_EQ(en_cola_hecho.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(reserva.hilos(), 4u);
    soltar_largo.set_value();
    EXPECT_EQ(en_cola_hecho.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(esperas_en_curso.load(), 3);
    soltar_esperas.set_value();
    limite = std::chrono::steady_clock::now() + 10s;
    while (esperas_hechas.load() != 10 && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(esperas_hechas.load(), 10);
    EXPECT_LE(reserva.hilos(), 4u);
}

TEST(ReservaDeHilos, UnHiloLibreTomaElSiguienteTrabajo) {
    ReservaDeHilos reserva;
    for (int i = 0; i < 5; ++i) {
        std::promise<void> hecho;
        ASSERT_TRUE(reserva.ejecutar([&] { hecho.set_value(); }));
        hecho.get_future().wait();
        // The thread is on its way back to idle; wait until it is there before the next job.
        while (reserva.libres() != 1) {
            std::this_thread::yield();
        }
    }
    EXPECT_EQ(reserva.hilos(), 1u);
}

TEST(ReservaDeHilos, LosHilosOciososTerminan) {
    ReservaDeHilos reserva(20ms);
    std::promise<void> hecho;
    ASSERT_TRUE(reserva.ejecutar([&] { hecho.set_value(); }));
    hecho.get_future().wait();
    auto limite = std::chrono::steady_clock::now() + 10s;
    while (reserva.hilos() != 0 && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(reserva.hilos(), 0u);
}

TEST(ReservaDeHilos, AlTerminarEsperaLosTrabajosEntregados) {
    std::atomic<int> hechos{0};
    {
        ReservaDeHilos reserva;
        for (int i = 0; i < 8; ++i) {
            ASSERT_TRUE(reserva.ejecutar([&] {
                std::this_thread::sleep_for(10ms);
                ++hechos;
            }));
        }
    }
    EXPECT_EQ(hechos.load(), 8);
}

TEST(ReservaDeHilos, UnTrabajoQueFallaNoTumbaLaReserva) {
    auto anterior = comun::gancho_actual();
    comun::instalar_gancho([](const comun::InformacionDePanico&) {});
    ReservaDeHilos reserva;
    ASSERT_TRUE(reserva.ejecutar([] { throw std::runtime_error("falla"); }));
    std::promise<void> hecho;
    ASSERT_TRUE(reserva.ejecutar([&] { hecho.set_value(); }));
    EXPECT_EQ(hecho.get_future().wait_for(10s), std::future_status::ready);
    comun::instalar_gancho(anterior);
}

}  // namespace

}  // namespace caja
