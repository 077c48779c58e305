/*
 * Counts the prints under way and keeps when the last one ended, all behind one lock.
 */
#include "impresora/src/actividad.hpp"

#include <utility>

namespace impresora {

Actividad::Actividad(Reloj reloj) : reloj_(std::move(reloj)) {}

void Actividad::empezar_impresion() {
    auto estado = estado_.bloquear();
    if (estado.envenenado()) {
        return;
    }
    estado->activos += 1;
}

void Actividad::terminar_impresion() {
    auto estado = estado_.bloquear();
    if (estado.envenenado()) {
        return;
    }
    // A surplus terminar leaves the count at zero instead of wrapping, but it still stamps the
    // time.
    if (estado->activos > 0) {
        estado->activos -= 1;
    }
    estado->ultima = reloj_();
}

bool Actividad::sin_uso() {
    auto estado = estado_.bloquear();
    return !estado.envenenado() && estado->activos == 0 && !estado->ultima;
}

bool Actividad::desocupada() {
    auto estado = estado_.bloquear();
    if (estado.envenenado() || estado->activos != 0) {
        return false;
    }
    if (!estado->ultima) {
        return true;
    }
    Instante ahora = reloj_();
    // A clock that reads before the last end counts as busy rather than giving a negative span.
    if (ahora < *estado->ultima) {
        return false;
    }
    auto transcurrido = std::chrono::duration_cast<std::chrono::seconds>(ahora - *estado->ultima);
    // The cast truncates. An end at t reads busy at t+599.9s and idle from t+600s.
    return transcurrido >= REPOSO;
}

}  // namespace impresora
