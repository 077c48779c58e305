/*
 * Follows a spooler job that may be stuck and cancels it when needed: vigilar_trabajo polls the
 * job every PAUSA_ENTRE_CONSULTAS, hands its status and the elapsed whole seconds to decidir, and
 * cancels through TrabajoEnCola when decidir says so. Time comes from an injected Tiempo, and
 * lanzar_vigilante runs one watch on a detached thread.
 */
#include "impresora/src/vigilante.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "comun/error_del_sistema.hpp"
#include "comun/panico.hpp"
#include "impresora/src/registro.hpp"

namespace impresora {

namespace {

bool imprime_sin_trabas(std::uint32_t estado) {
    // True only when the printing bit is set and no held-up bit is: TRABAJO_IMPRIMIENDO alone
    // passes, together with TRABAJO_SIN_PAPEL it does not.
    return (estado & (TRABAJO_IMPRIMIENDO | TRABAJO_DETENIDO)) == TRABAJO_IMPRIMIENDO;
}

std::chrono::seconds segundos_enteros_desde(std::chrono::steady_clock::time_point inicio,
                                            std::chrono::steady_clock::time_point ahora) {
    // steady_clock never goes back, but an injected ahora can; zero keeps such a job in its grace
    // period instead of a negative duration.
    if (ahora < inicio) {
        return std::chrono::seconds(0);
    }
    return std::chrono::duration_cast<std::chrono::seconds>(ahora - inicio);
}

void cancelar_y_registrar(TrabajoEnCola& trabajo, std::string_view nombre, std::uint32_t numero) {
    auto cancelado = trabajo.cancelar();
    if (cancelado) {
        registrar_linea(NIVEL_ERROR,
                        fmt::format("Se cancelo el trabajo {}: seguia atorado en la cola de "
                                    "\"{}\". Asi no sale despues, sin nadie enfrente",
                                    numero, nombre));
        return;
    }
    registrar_linea(NIVEL_ERROR,
                    fmt::format("El trabajo {} sigue atorado en la cola de \"{}\" y no se pudo "
                                "cancelar: {}",
                                numero, nombre, cancelado.error()));
}

}  // namespace

Decision decidir(std::optional<std::uint32_t> estado, std::chrono::seconds transcurrido) {
    // A done bit wins over any held-up bit, and a job that cannot be queried counts as done.
    if (!estado || (*estado & TRABAJO_TERMINADO) != 0) {
        return Decision::terminar;
    }
    if (transcurrido < GRACIA) {
        return Decision::seguir;
    }
    // Past GRACIA only a job printing without trabas goes on, and only below
    // TOLERANCIA_AL_IMPRIMIR: at 300 seconds it continues while a paused job is cancelled.
    if (imprime_sin_trabas(*estado) && transcurrido < TOLERANCIA_AL_IMPRIMIR) {
        return Decision::seguir;
    }
    return Decision::cancelar;
}

Tiempo Tiempo::del_sistema() {
    return Tiempo{
        .ahora = [] { return std::chrono::steady_clock::now(); },
        .dormir =
            [](std::chrono::steady_clock::duration pausa) { std::this_thread::sleep_for(pausa); }};
}

void vigilar_trabajo(TrabajoEnCola& trabajo, std::string_view nombre, std::uint32_t numero,
                     const Tiempo& tiempo) {
    const auto inicio = tiempo.ahora();
    for (;;) {
        // Sleeping comes first, so the first look is one pause after the job was queued.
        tiempo.dormir(PAUSA_ENTRE_CONSULTAS);
        std::optional<std::uint32_t> estado = trabajo.estado();
        switch (decidir(estado, segundos_enteros_desde(inicio, tiempo.ahora()))) {
            case Decision::seguir:
                continue;
            case Decision::cancelar:
                cancelar_y_registrar(trabajo, nombre, numero);
                return;
            case Decision::terminar:
                return;
        }
    }
}

void lanzar_vigilante(std::function<void()> vigilancia) {
    try {
        std::thread([vigilancia = std::move(vigilancia)] {
            comun::ejecutar_protegido(vigilancia);
        }).detach();
    } catch (const std::system_error& error) {
        comun::panico(fmt::format("El sistema no dejó crear el hilo que vigila el trabajo: {}",
                                  error.what()));
    }
}

}  // namespace impresora
