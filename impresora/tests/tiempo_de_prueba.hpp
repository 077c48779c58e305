#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "impresora/src/vigilante.hpp"

namespace impresora::pruebas {

// A watcher's time that runs minutes in milliseconds: every sleep moves the clock by exactly
// what was asked, after an optional short real pause (so a real scheduler can move on too). The
// Tiempo it hands out shares its state, so a detached watcher may outlive this object.
class TiempoDePrueba {
  public:
    explicit TiempoDePrueba(std::chrono::milliseconds pausa_real = std::chrono::milliseconds(0))
        : estado_(std::make_shared<Estado>()) {
        estado_->pausa_real = pausa_real;
    }

    Tiempo tiempo() const {
        return Tiempo{
            .ahora = [estado = estado_] { return estado->inicio + estado->transcurrido(); },
            .dormir =
                [estado = estado_](std::chrono::steady_clock::duration pausa) {
                    if (estado->pausa_real.count() > 0) {
                        std::this_thread::sleep_for(estado->pausa_real);
                    }
                    estado->nanos += std::chrono::nanoseconds(pausa).count();
                    estado->siestas += 1;
                }};
    }

    std::chrono::nanoseconds transcurrido() const { return estado_->transcurrido(); }
    int siestas() const { return estado_->siestas.load(); }

  private:
    struct Estado {
        std::chrono::steady_clock::time_point inicio{std::chrono::hours(5000)};
        std::chrono::milliseconds pausa_real{0};
        std::atomic<long long> nanos{0};
        std::atomic<int> siestas{0};
        std::chrono::nanoseconds transcurrido() const {
            return std::chrono::nanoseconds(nanos.load());
        }
    };
    std::shared_ptr<Estado> estado_;
};

}  // namespace impresora::pruebas

namespace impresora::pruebas {

// Real time whose sleeps can be cut short for good: at the end of a test the scheduler is
// stopped and the watchers started by its prints are woken, find nothing, and end before the
// next test, instead of sleeping on into it.
class TiempoInterrumpible {
  public:
    TiempoInterrumpible() : estado_(std::make_shared<Estado>()) {}
    TiempoInterrumpible(const TiempoInterrumpible&) = delete;
    TiempoInterrumpible& operator=(const TiempoInterrumpible&) = delete;
    ~TiempoInterrumpible() { terminar_vigilantes(); }

    Tiempo tiempo() const {
        return Tiempo{.ahora = [] { return std::chrono::steady_clock::now(); },
                      .dormir =
                          [estado = estado_](std::chrono::steady_clock::duration pausa) {
                              std::unique_lock bloqueo(estado->mutex);
                              estado->despertar.wait_for(bloqueo, pausa,
                                                         [&] { return estado->despierto; });
                          }};
    }

    // Wakes every sleeper, now and later, and waits (a bounded time) until no copy of this
    // time is held elsewhere: every watcher using it has ended.
    void terminar_vigilantes() {
        {
            std::lock_guard bloqueo(estado_->mutex);
            estado_->despierto = true;
        }
        estado_->despertar.notify_all();
        for (int i = 0; i < 3000 && estado_.use_count() > 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

  private:
    struct Estado {
        std::mutex mutex;
        std::condition_variable despertar;
        bool despierto = false;
    };
    std::shared_ptr<Estado> estado_;
};

}  // namespace impresora::pruebas
