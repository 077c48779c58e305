#include "caja/src/reserva_de_hilos.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include "comun/panico.hpp"

namespace caja {

ReservaDeHilos::ReservaDeHilos(std::chrono::milliseconds reposo_maximo, Limites limites)
    : estado_(std::make_shared<Estado>()) {
    estado_->reposo_maximo = reposo_maximo;
    estado_->limites = limites;
}

ReservaDeHilos::~ReservaDeHilos() {
    std::unique_lock bloqueo(estado_->mutex);
    estado_->cerrando = true;
    estado_->aviso.notify_all();
    estado_->terminados.wait(bloqueo, [&] { return estado_->vivos == 0; });
}

std::size_t ReservaDeHilos::Estado::listos() const {
    const std::size_t plazas_de_espera =
        limites.hilos > limites.para_lo_demas ? limites.hilos - limites.para_lo_demas : 0;
    const std::size_t esperas_libres =
        plazas_de_espera > esperando ? plazas_de_espera - esperando : 0;
    return comunes.size() + std::min(esperas.size(), esperas_libres);
}

bool ReservaDeHilos::ejecutar(std::function<void()> trabajo, Clase clase) {
    std::unique_lock bloqueo(estado_->mutex);
    if (estado_->cerrando) {
        return false;
    }
    auto& cola = clase == Clase::Espera ? estado_->esperas : estado_->comunes;
    cola.push_back(std::move(trabajo));
    // An idle thread takes the job when there is one for every job ready to start; otherwise a
    // new thread starts, up to the cap, past which the job waits for a thread to come free.
    if (estado_->libres >= estado_->listos() || estado_->vivos >= estado_->limites.hilos) {
        estado_->aviso.notify_one();
        return true;
    }
    ++estado_->vivos;
    try {
        std::thread([estado = estado_] { trabajar(estado); }).detach();
    } catch (const std::system_error&) {
        --estado_->vivos;
        if (estado_->vivos == 0) {
            cola.pop_back();
            return false;
        }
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
        if (estado->listos() == 0) {
            ++estado->libres;
            bool llego = estado->aviso.wait_for(bloqueo, estado->reposo_maximo, [&] {
                return estado->listos() > 0 || estado->cerrando;
            });
            --estado->libres;
            if (!llego || estado->listos() == 0) {
                break;
            }
        }
        // The rest go first: a wait that could not start yet keeps its place in line.
        const bool es_espera = estado->comunes.empty();
        auto& cola = es_espera ? estado->esperas : estado->comunes;
        auto trabajo = std::move(cola.front());
        cola.pop_front();
        estado->esperando += es_espera ? 1 : 0;
        bloqueo.unlock();
        // A job that fails ends only itself; the hook has reported it.
        comun::ejecutar_protegido(trabajo);
        trabajo = nullptr;
        bloqueo.lock();
        estado->esperando -= es_espera ? 1 : 0;
        // A wait that could not start may start now; this thread takes one job, an idle one the
        // next.
        if (estado->listos() > 1) {
            estado->aviso.notify_one();
        }
    }
    --estado->vivos;
    estado->terminados.notify_all();
}

}  // namespace caja
