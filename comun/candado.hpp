#pragma once

#include <exception>
#include <mutex>
#include <utility>

namespace comun {

// A mutex that owns the value it guards and remembers, for good, that a thread failed while
// holding it: an exception (a panic included) that leaves a locked section poisons it. Taking a
// poisoned lock still works; each caller decides what a poisoned lock means for its operation.
template <class T>
class Candado {
  public:
    class Guardia {
      public:
        Guardia(const Guardia&) = delete;
        Guardia& operator=(const Guardia&) = delete;
        ~Guardia() {
            if (std::uncaught_exceptions() > excepciones_al_tomar_) {
                candado_->envenenado_ = true;
            }
            candado_->mutex_.unlock();
        }

        // Whether the lock was already poisoned when this guard took it.
        bool envenenado() const { return envenenado_al_tomar_; }
        T& operator*() { return candado_->valor_; }
        T* operator->() { return &candado_->valor_; }

      private:
        friend class Candado;
        explicit Guardia(Candado& candado)
            : candado_(&candado),
              excepciones_al_tomar_(std::uncaught_exceptions()),
              envenenado_al_tomar_((candado.mutex_.lock(), candado.envenenado_)) {}

        Candado* candado_;
        int excepciones_al_tomar_;
        bool envenenado_al_tomar_;
    };

    Candado() = default;
    explicit Candado(T valor) : valor_(std::move(valor)) {}

    Guardia bloquear() { return Guardia(*this); }

    bool envenenado() {
        std::lock_guard bloqueo(mutex_);
        return envenenado_;
    }

  private:
    std::mutex mutex_;
    bool envenenado_ = false;
    T valor_{};
};

}  // namespace comun
