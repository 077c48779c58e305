#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace caja::marco::pruebas {

// Counts the main-thread queue's calls to wake the loop, and lets a test wait for the next one: a
// post from another thread is seen by that call, not by polling.
class Despertares {
  public:
    std::function<void()> despertar() {
        return [this] {
            {
                std::lock_guard bloqueo(mutex_);
                ++cuenta_;
            }
            aviso_.notify_all();
        };
    }

    int cuenta() {
        std::lock_guard bloqueo(mutex_);
        return cuenta_;
    }

    // Whether the count reached n within a generous time.
    bool esperar_a(int n) {
        std::unique_lock bloqueo(mutex_);
        return aviso_.wait_for(bloqueo, std::chrono::seconds(60), [&] { return cuenta_ >= n; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable aviso_;
    int cuenta_ = 0;
};

}  // namespace caja::marco::pruebas
