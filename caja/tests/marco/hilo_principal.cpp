/*
 * Tests HiloPrincipal, a queue of tasks that runs only when the owning thread calls
 * ejecutar_pendientes, and that calls the wake callback from Despertares each time it needs that
 * thread. Waits from the owning thread run at once. Waits from other threads block until the task
 * is run there. cerrar turns away new work and wakes any thread still waiting.
 */
#include "caja/src/marco/hilo_principal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "caja/tests/marco/despertares.hpp"

namespace caja::marco {

namespace {

using pruebas::Despertares;

TEST(HiloPrincipal, CorreLoPublicadoEnOrdenYContestaALosQueEsperan) {
    Despertares despertares;
    HiloPrincipal hilo(despertares.despertar());
    std::vector<int> orden;
    ASSERT_TRUE(hilo.publicar([&] { orden.push_back(1); }));
    ASSERT_TRUE(hilo.publicar([&] {
        orden.push_back(2);
        (void)hilo.publicar([&] { orden.push_back(3); });
    }));
    // One pass also runs the task posted from inside task 2, so the order is 1, 2, 3. Each of the
    // three publicar calls woke the loop once.
    hilo.ejecutar_pendientes();
    EXPECT_EQ(orden, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(despertares.cuenta(), 3);

    // On the main thread a wait runs at once; from another it waits for the main thread.
    EXPECT_EQ(hilo.esperar<int>([] { return 7; }), 7);
    std::expected<std::thread::id, std::string> quien;
    std::thread otro(
        [&] { quien = hilo.esperar<std::thread::id>([] { return std::this_thread::get_id(); }); });
    // This is the fourth wake-up, because the direct call on the main thread above added none. The
    // other thread's task is now queued, and that thread stays blocked until ejecutar_pendientes
    // below runs it.
    ASSERT_TRUE(despertares.esperar_a(4));
    hilo.ejecutar_pendientes();
    otro.join();
    // The id is the main thread's, so the task ran here and not on otro.
    EXPECT_EQ(quien, std::this_thread::get_id());
}

TEST(HiloPrincipal, CerradoRechazaLoNuevoYDespiertaALosQueEsperaban) {
    Despertares despertares;
    HiloPrincipal hilo(despertares.despertar());
    std::expected<int, std::string> respuesta = 0;
    std::thread otro([&] { respuesta = hilo.esperar<int>([] { return 1; }); });
    // Closing only after the task is queued means cerrar meets a real waiter.
    ASSERT_TRUE(despertares.esperar_a(1));
    hilo.cerrar();
    otro.join();
    // The blocked waiter gets the closing error instead of the task's value.
    EXPECT_EQ(respuesta, std::unexpected(std::string("the event loop is no longer running")));
    EXPECT_EQ(hilo.publicar([] {}),
              std::unexpected(std::string("the event loop is no longer running")));
    EXPECT_TRUE(hilo.cerrado());
}

}  // namespace

}  // namespace caja::marco
