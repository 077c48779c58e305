#pragma once

#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "caja/src/contexto/contexto.hpp"
#include "caja/src/contexto_del_escritorio.hpp"
#include "caja/tests/doble/aplicacion_doble.hpp"

namespace caja::pruebas {

// The program's own context, as the desktop layer gets it: its real command permission.
inline marco::Contexto contexto_del_programa() {
    return contexto_del_escritorio(std::make_shared<const contexto::Contexto>(
        contexto::crear_contexto(contexto::paginas_incrustadas())));
}

// The headless application with its loop on a thread of its own, as the process's main thread
// would run it. Ends the loop, if it still runs, and waits for it when the test is done.
class AplicacionDePrueba {
  public:
    explicit AplicacionDePrueba(marco::doble::Entorno entorno = {},
                                marco::Constructor constructor = {})
        : doble_(marco::doble::AplicacionDoble::construir(
              std::move(constructor), contexto_del_programa(), std::move(entorno))),
          bucle_([aplicacion = doble_] { aplicacion->ejecutar(); }) {
        sincronizar();
    }
    AplicacionDePrueba(const AplicacionDePrueba&) = delete;
    AplicacionDePrueba& operator=(const AplicacionDePrueba&) = delete;
    ~AplicacionDePrueba() {
        doble_->salir(0);
        if (bucle_.joinable()) {
            bucle_.join();
        }
    }

    marco::Aplicacion& aplicacion() { return *doble_; }
    marco::doble::AplicacionDoble& doble() { return *doble_; }
    const std::shared_ptr<marco::doble::AplicacionDoble>& compartida() const { return doble_; }

    // Waits until the main thread has run the set-up and everything posted before this call.
    // False once the loop has ended.
    bool sincronizar() {
        return en_hilo_principal([] { return true; }).value_or(false);
    }

    // Runs trabajo on the main thread and waits for its result; none once the loop has ended.
    template <class F>
    auto en_hilo_principal(F trabajo) -> std::optional<decltype(trabajo())> {
        using T = decltype(trabajo());
        auto promesa = std::make_shared<std::promise<T>>();
        auto futuro = promesa->get_future();
        auto publicada = doble_->en_hilo_principal(
            [promesa, trabajo = std::move(trabajo)]() mutable { promesa->set_value(trabajo()); });
        if (!publicada) {
            return std::nullopt;
        }
        promesa.reset();
        try {
            return futuro.get();
        } catch (const std::future_error&) {
            return std::nullopt;
        }
    }

    // Whether the set-up ended the loop. Its exit is posted like any closure, so the first wait
    // may have run ahead of it; one more wait, posted once the set-up is over, comes round only
    // after the exit has been taken (or finds the loop gone).
    bool salio_en_el_arranque() {
        (void)sincronizar();
        return doble_->codigo_de_salida().has_value();
    }

    // Waits for the loop to end by itself (an exit from the tray, a failed set-up).
    std::optional<int> esperar_salida() {
        if (bucle_.joinable()) {
            bucle_.join();
        }
        return doble_->codigo_de_salida();
    }

  private:
    std::shared_ptr<marco::doble::AplicacionDoble> doble_;
    std::thread bucle_;
};

}  // namespace caja::pruebas
