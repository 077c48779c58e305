#pragma once

// A pool of threads for work that blocks: a job starts at once, on an idle thread or on a new one,
// so a job that waits (a 25-second change poll, a window query) does not hold up another. Threads
// are capped: past the cap a job waits in line for the first thread that comes free. Jobs that
// only wait (the page's long polls) may take all threads but a share kept for the rest: past
// their own limit they wait in line for an earlier wait to end, while other jobs still start.
// Threads left idle for a while end.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace caja {

struct LimitesDeLaReserva {
    std::size_t hilos = 64;
    // Threads that jobs of ReservaDeHilos::Clase::Espera never take.
    std::size_t para_lo_demas = 16;
};

class ReservaDeHilos {
  public:
    enum class Clase {
        Comun,
        Espera,  // holds its thread for long without working: a long poll
    };

    using Limites = LimitesDeLaReserva;

    explicit ReservaDeHilos(std::chrono::milliseconds reposo_maximo = std::chrono::seconds(10),
                            Limites limites = {});
    // Waits for the jobs already handed over; takes no new ones meanwhile.
    ~ReservaDeHilos();
    ReservaDeHilos(const ReservaDeHilos&) = delete;
    ReservaDeHilos& operator=(const ReservaDeHilos&) = delete;

    // Starts trabajo, or lines it up past the limits. False when the pool is closing, or when no
    // thread at all could be had for it (the job is dropped, unrun).
    bool ejecutar(std::function<void()> trabajo, Clase clase = Clase::Comun);

    // Threads alive now, busy or idle; and of those, the idle ones.
    std::size_t hilos() const;
    std::size_t libres() const;

  private:
    struct Estado {
        std::mutex mutex;
        std::condition_variable aviso;
        std::condition_variable terminados;
        std::deque<std::function<void()>> comunes;
        std::deque<std::function<void()>> esperas;
        std::size_t vivos = 0;
        std::size_t libres = 0;
        std::size_t esperando = 0;  // Clase::Espera jobs running
        bool cerrando = false;
        std::chrono::milliseconds reposo_maximo;
        Limites limites;

        // Lined-up jobs that may start now.
        std::size_t listos() const;
    };

    static void trabajar(const std::shared_ptr<Estado>& estado);

    std::shared_ptr<Estado> estado_;
};

}  // namespace caja
