#pragma once

#include <atomic>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include "comun/candado.hpp"

namespace caja::marco {

// What every request answers once the event loop has ended.
inline constexpr std::string_view BUCLE_TERMINADO = "the event loop is no longer running";

// The main thread's queue of closures. Any thread posts; the thread that runs the event loop runs
// them in the order they were posted. Once the loop has ended the queue refuses new closures and
// drops the ones still waiting, so a thread blocked on an answer gets an error instead of waiting
// for ever.
class HiloPrincipal {
  public:
    // despertar is called after each post so the loop comes round to run the queue; it may be
    // called from any thread.
    explicit HiloPrincipal(std::function<void()> despertar);

    // Makes the calling thread the main thread (the builder's, then the loop's).
    void adoptar_hilo_actual();
    bool es_el_actual() const;

    std::expected<void, std::string> publicar(std::function<void()> tarea);

    // Runs, on the main thread, everything posted so far (and what those closures post in turn).
    void ejecutar_pendientes();

    // The loop has ended: drops the waiting closures, refuses new ones.
    void cerrar();
    bool cerrado();

    // Runs trabajo on the main thread and returns its result: at once when called there, otherwise
    // posted and waited for.
    template <class T>
    std::expected<T, std::string> esperar(std::function<T()> trabajo) {
        if (es_el_actual()) {
            return trabajo();
        }
        auto promesa = std::make_shared<std::promise<T>>();
        std::future<T> futuro = promesa->get_future();
        auto publicado = publicar([promesa, trabajo = std::move(trabajo)] {
            try {
                promesa->set_value(trabajo());
            } catch (...) {
                promesa->set_exception(std::current_exception());
                throw;
            }
        });
        if (!publicado) {
            return std::unexpected(publicado.error());
        }
        promesa.reset();
        try {
            return futuro.get();
        } catch (const std::future_error&) {
            // The closure was dropped unrun: the loop ended first.
            return std::unexpected(std::string(BUCLE_TERMINADO));
        } catch (...) {
            // The closure failed on the main thread, where the failure is reported.
            return std::unexpected(std::string(BUCLE_TERMINADO));
        }
    }

  private:
    struct Cola {
        std::deque<std::function<void()>> tareas;
        bool cerrada = false;
    };

    std::function<void()> despertar_;
    std::atomic<std::thread::id> principal_;
    comun::Candado<Cola> cola_;
};

}  // namespace caja::marco
