#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "impresora/src/avisos.hpp"
#include "impresora/src/impresion.hpp"
#include "impresora/src/sala/red_de_sala.hpp"
#include "impresora/src/sala/sala.hpp"
#include "impresora/src/sala/tiempos.hpp"
#include "impresora/src/vigilante.hpp"

namespace impresora {

// Waits up to limite (rounded up to the next step) and ends early, within one step, once the
// pairing's generacion differs from vista; a change made before the call ends it at once.
void esperar_cambio_de_generacion(Sala& sala, std::uint64_t vista, std::chrono::milliseconds limite,
                                  const TiemposDeSala& tiempos, const Tiempo& tiempo);

// The relay thread's state and one pass of its loop: snapshot of the pairing, host check,
// ticket, connection, and the wait before the next pass.
class HiloSala {
  public:
    HiloSala(std::shared_ptr<Sala> sala, std::shared_ptr<Impresion> impresion,
             std::shared_ptr<Cambios> cambios, std::shared_ptr<RedDeSala> red,
             TiemposDeSala tiempos = {}, Tiempo tiempo = Tiempo::del_sistema());

    void pasada();

    // How many failed or short attempts in a row the next wait is counted from.
    std::uint64_t intentos_seguidos() const { return intentos_seguidos_; }

  private:
    // Waits the table's time for the current count, counts one more, and ends early when the
    // pairing changes.
    void esperar_para_reintentar(std::uint64_t generacion_vista);
    void conectar(const std::string& token, const Destino& destino, const std::string& boleto,
                  std::uint64_t generacion_vista);

    std::shared_ptr<Sala> sala_;
    std::shared_ptr<Impresion> impresion_;
    std::shared_ptr<Cambios> cambios_;
    std::shared_ptr<RedDeSala> red_;
    TiemposDeSala tiempos_;
    Tiempo tiempo_;
    std::uint64_t intentos_seguidos_ = 0;
};

// The relay thread's body: passes without end. It has no stop signal and ends with the process.
[[noreturn]] void hilo_sala(std::shared_ptr<Sala> sala, std::shared_ptr<Impresion> impresion,
                            std::shared_ptr<Cambios> cambios, std::shared_ptr<RedDeSala> red,
                            TiemposDeSala tiempos = {});

}  // namespace impresora
