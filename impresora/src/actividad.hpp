#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "comun/candado.hpp"

namespace impresora {

// Whether the register is printing now and when it last finished, so the updater never hands
// over to an installer in the middle of a ticket. Shared by every printer port and the updater.
class Actividad {
  public:
    using Instante = std::chrono::steady_clock::time_point;
    using Reloj = std::function<Instante()>;

    // How long after the last print the register counts as idle again.
    static constexpr std::chrono::seconds REPOSO = std::chrono::seconds(600);

    explicit Actividad(Reloj reloj = &std::chrono::steady_clock::now);

    void empezar_impresion();
    void terminar_impresion();

    // Nothing printing and nothing printed since start-up.
    bool sin_uso();
    // Nothing printing, and either nothing printed yet or the last print ended at least
    // REPOSO ago.
    bool desocupada();

  private:
    struct Estado {
        std::optional<Instante> ultima;
        std::uint32_t activos = 0;
    };

    Reloj reloj_;
    // Once poisoned, marks change nothing and both questions answer busy: the updater then
    // waits for good rather than risk interrupting a ticket.
    comun::Candado<Estado> estado_;
};

// Holds one busy mark for as long as it lives, so every way out of a print gives it back.
class MarcaDeImpresion {
  public:
    explicit MarcaDeImpresion(Actividad& actividad) : actividad_(actividad) {
        actividad_.empezar_impresion();
    }
    ~MarcaDeImpresion() { actividad_.terminar_impresion(); }
    MarcaDeImpresion(const MarcaDeImpresion&) = delete;
    MarcaDeImpresion& operator=(const MarcaDeImpresion&) = delete;

  private:
    Actividad& actividad_;
};

}  // namespace impresora
