#include "caja/src/marco/hilo_con_fila.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <vector>

namespace caja::marco {

namespace {

// What the jobs ran, in order, and a wait for the count.
class Corridos {
  public:
    std::function<void()> trabajo(int numero) {
        // Tells under the lock: the test may end as soon as it has seen the count.
        return [this, numero] {
            std::lock_guard bloqueo(mutex_);
            orden_.push_back(numero);
            aviso_.notify_all();
        };
    }

    std::vector<int> esperar_a(std::size_t cuantos) {
        std::unique_lock bloqueo(mutex_);
        aviso_.wait_for(bloqueo, std::chrono::seconds(60),
                        [&] { return orden_.size() >= cuantos; });
        return orden_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable aviso_;
    std::vector<int> orden_;
};

TEST(HiloConFila, UnTrabajoAtascadoTieneDetrasSoloLosQueCabenYLuegoCorrenEnOrden) {
    std::atomic<int> hilos{0};
    HiloConFila fila(3, [&](std::function<void()> cuerpo) {
        ++hilos;
        HiloConFila::lanzar_hilo_suelto(std::move(cuerpo));
    });
    Corridos corridos;
    std::promise<void> soltar;
    std::shared_future<void> suelto = soltar.get_future().share();
    ASSERT_TRUE(fila.encargar([&corridos, suelto] {
        suelto.wait();
        corridos.trabajo(0)();
    }));
    for (int numero = 1; numero <= 6; ++numero) {
        auto encargado = fila.encargar(corridos.trabajo(numero));
        if (numero <= 2) {
            EXPECT_TRUE(encargado) << numero;
        } else {
            ASSERT_FALSE(encargado) << numero;
            EXPECT_EQ(encargado.error(), "está llena (3 esperan)");
        }
    }
    EXPECT_EQ(hilos, 1);

    soltar.set_value();
    EXPECT_EQ(corridos.esperar_a(3), (std::vector<int>{0, 1, 2}));
    // Once the line has emptied, it takes work again.
    ASSERT_TRUE(fila.encargar(corridos.trabajo(7)));
    EXPECT_EQ(corridos.esperar_a(4), (std::vector<int>{0, 1, 2, 7}));
}

TEST(HiloConFila, SinHiloElTrabajoSeRechazaYLaFilaQuedaLibre) {
    bool sin_hilos = true;
    HiloConFila fila(2, [&](std::function<void()> cuerpo) {
        if (sin_hilos) {
            throw std::system_error(EAGAIN, std::generic_category(), "pthread_create");
        }
        HiloConFila::lanzar_hilo_suelto(std::move(cuerpo));
    });
    Corridos corridos;
    for (int numero = 0; numero < 3; ++numero) {
        auto encargado = fila.encargar(corridos.trabajo(numero));
        ASSERT_FALSE(encargado);
        EXPECT_TRUE(encargado.error().starts_with("no pudo iniciar su hilo: pthread_create"))
            << encargado.error();
    }
    // The refused jobs took no place and were never run: the next one starts alone.
    sin_hilos = false;
    ASSERT_TRUE(fila.encargar(corridos.trabajo(3)));
    EXPECT_EQ(corridos.esperar_a(1), (std::vector<int>{3}));
}

}  // namespace

}  // namespace caja::marco
