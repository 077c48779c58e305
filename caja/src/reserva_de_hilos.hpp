#pragma once

// A pool of threads for work that blocks: every job starts at once, on an idle thread or on a new
// one, so a job that waits (a 25-second change poll, a window query) never holds up another.
// Threads left idle for a while end.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace caja {

class ReservaDeHilos {
  public:
    explicit ReservaDeHilos(std::chrono::milliseconds reposo_maximo = std::chrono::seconds(10));
    // Waits for the jobs already handed over; takes no new ones meanwhile.
    ~ReservaDeHilos();
    ReservaDeHilos(const ReservaDeHilos&) = delete;
    ReservaDeHilos& operator=(const ReservaDeHilos&) = delete;

    // Starts trabajo. False when no thread could be had for it (the job is dropped, unrun) or the
    // pool is closing.
    bool ejecutar(std::function<void()> trabajo);

    // Threads alive now, busy or idle; and of those, the idle ones.
    std::size_t hilos() const;
    std::size_t libres() const;

  private:
    struct Estado {
        std::mutex mutex;
        std::condition_variable aviso;
        std::condition_variable terminados;
        std::deque<std::function<void()>> pendientes;
        std::size_t vivos = 0;
        std::size_t libres = 0;
        bool cerrando = false;
        std::chrono::milliseconds reposo_maximo;
    };

    static void trabajar(const std::shared_ptr<Estado>& estado);

    std::shared_ptr<Estado> estado_;
};

}  // namespace caja
