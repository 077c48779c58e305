/*
 * Runs queued jobs on at most one detached thread at a time. encargar adds a job under the mutex
 * and starts a thread only when none is serving the queue. atender drains the queue, removing each
 * job only after it has run, so the running job still counts against capacidad.
 */
#include "caja/src/marco/hilo_con_fila.hpp"

#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "comun/panico.hpp"

namespace caja::marco {

struct HiloConFila::Estado {
    std::mutex mutex;
    std::deque<std::function<void()>> fila;  // the running job stays at the front until done
    bool atendiendo = false;                 // a thread is running the line
    std::size_t capacidad = 0;
};

void HiloConFila::lanzar_hilo_suelto(std::function<void()> cuerpo) {
    std::thread(std::move(cuerpo)).detach();
}

HiloConFila::HiloConFila(std::size_t capacidad, Lanzador lanzador)
    : estado_(std::make_shared<Estado>()), lanzador_(std::move(lanzador)) {
    estado_->capacidad = capacidad;
}

std::expected<void, std::string> HiloConFila::encargar(std::function<void()> trabajo) {
    std::unique_lock bloqueo(estado_->mutex);
    // The running job counts toward capacidad: with capacidad 2, one job running and one waiting,
    // a third call is refused.
    if (estado_->fila.size() >= estado_->capacidad) {
        return std::unexpected("está llena (" + std::to_string(estado_->fila.size()) + " esperan)");
    }
    estado_->fila.push_back(std::move(trabajo));
    if (estado_->atendiendo) {
        return {};
    }
    estado_->atendiendo = true;
    try {
        lanzador_([estado = estado_] { atender(estado); });
    } catch (const std::system_error& error) {
        // Both steps are undone so the queue looks as it did before the call, and a later call can
        // try to start a thread again.
        estado_->atendiendo = false;
        estado_->fila.pop_back();
        return std::unexpected(std::string("no pudo iniciar su hilo: ") + error.what());
    }
    return {};
}

void HiloConFila::atender(const std::shared_ptr<Estado>& estado) {
    std::unique_lock bloqueo(estado->mutex);
    while (!estado->fila.empty()) {
        std::function<void()> trabajo = estado->fila.front();
        bloqueo.unlock();
        // A job that throws ends alone: the ones behind it still run.
        comun::ejecutar_protegido(trabajo);
        bloqueo.lock();
        estado->fila.pop_front();
    }
    estado->atendiendo = false;
}

}  // namespace caja::marco
