#include "caja/src/reserva_de_hilos.hpp"

#include <system_error>
#include <thread>

#include "comun/panico.hpp"

namespace caja {

ReservaDeHilos::ReservaDeHilos(std::chrono::milliseconds reposo_maximo)
    : estado_(std::make_shared<Estado>()) {
    estado_->reposo_maximo = reposo_maximo;
}

ReservaDeHilos::~ReservaDeHilos() {
    std::unique_lock bloqueo(estado_->mutex);
    estado_->cerrando = true;
    estado_->aviso.notify_all();
    estado_->terminados.wait(bloqueo, [&] { return estado_->vivos == 0; });
}

bool ReservaDeHilos::ejecutar(std::function<void()> trabajo) {
    std::unique_lock bloqueo(estado_->mutex);
    if (estado_->cerrando) {
        return false;
    }
    // A job goes to an idle thread only when there is one for it; otherwise a new thread starts.
    if (estado_->libres > estado_->pendientes.size()) {
        estado_->pendientes.push_back(std::move(trabajo));
        estado_->aviso.notify_one();
        return true;
    }
    estado_->pendientes.push_back(std::move(trabajo));
    ++estado_->vivos;
    try {
        std::thread([estado = estado_] { trabajar(estado); }).detach();
    } catch (const std::system_error&) {
        --estado_->vivos;
        estado_->pendientes.pop_back();
        return false;
    }
    return true;
}

std::size_t ReservaDeHilos::hilos() const {
    std::lock_guard bloqueo(estado_->mutex);
    return estado_->vivos;
}

std::size_t ReservaDeHilos::libres() const {
    std::lock_guard bloqueo(estado_->mutex);
    return estado_->libres;
}

void ReservaDeHilos::trabajar(const std::shared_ptr<Estado>& estado) {
    std::unique_lock bloqueo(estado->mutex);
    for (;;) {
        if (estado->pendientes.empty()) {
            ++estado->libres;
            bool llego = estado->aviso.wait_for(bloqueo, estado->reposo_maximo, [&] {
                return !estado->pendientes.empty() || estado->cerrando;
            });
            --estado->libres;
            if (!llego || estado->pendientes.empty()) {
                break;
            }
        }
        auto trabajo = std::move(estado->pendientes.front());
        estado->pendientes.pop_front();
        bloqueo.unlock();
        // A job that fails ends only itself; the hook has reported it.
        comun::ejecutar_protegido(trabajo);
        trabajo = nullptr;
        bloqueo.lock();
    }
    --estado->vivos;
    estado->terminados.notify_all();
}

}  // namespace caja
