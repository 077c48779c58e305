/*
 * Implements the desktop-free application double. A mutex, a condition variable and two flags form
 * the loop that ejecutar runs: the main-thread object wakes it whenever work is posted, and
 * terminar_bucle stops it. salir and reiniciar_ahora post that stop onto the main thread, and when
 * posting fails they record the outcome directly. What the process would have done (exit code,
 * restarts, opened addresses, start at login) goes into a locked record that tests read. Windows
 * and tray icons are built as doubles that share the main thread and call back through weak
 * pointers.
 */
#include "caja/tests/doble/aplicacion_doble.hpp"

#include <utility>

#include "comun/panico.hpp"

namespace caja::marco::doble {

// The loop state is created before the main-thread object so that the wake callback can capture
// it. Each wake sets despierto under the mutex before notifying, so a wake that comes before
// ejecutar starts waiting is not lost.
std::shared_ptr<AplicacionDoble> AplicacionDoble::construir(Constructor constructor,
                                                            Contexto contexto, Entorno entorno) {
    auto bucle = std::make_shared<Bucle>();
    auto hilo = std::make_shared<HiloPrincipal>([bucle] {
        {
            std::lock_guard bloqueo(bucle->mutex);
            bucle->despierto = true;
        }
        bucle->aviso.notify_one();
    });
    // The constructor is private, so make_shared cannot reach it. Owning the object through a
    // shared_ptr from the start is what lets later weak_from_this calls work.
    return std::shared_ptr<AplicacionDoble>(
        new AplicacionDoble(std::move(constructor), std::move(contexto), std::move(entorno),
                            std::move(bucle), std::move(hilo)));
}

AplicacionDoble::AplicacionDoble(Constructor constructor, Contexto contexto, Entorno entorno,
                                 std::shared_ptr<Bucle> bucle, std::shared_ptr<HiloPrincipal> hilo)
    : Aplicacion(std::move(hilo)),
      bucle_(std::move(bucle)),
      contexto_(std::make_shared<const Contexto>(std::move(contexto))),
      manejador_(std::make_shared<const ManejadorDeComandos>(
          std::move(constructor.manejador_de_comandos))),
      al_arrancar_(std::move(constructor.al_arrancar)),
      complementos_(std::move(constructor.complementos)),
      entorno_(std::move(entorno)) {}

void AplicacionDoble::ejecutar() {
    hilo().adoptar_hilo_actual();
    bool sano = comun::ejecutar_protegido([this] {
        // With no set-up hook, the loop starts directly.
        if (!al_arrancar_) {
            return;
        }
        auto arrancada = al_arrancar_(*this);
        if (!arrancada) {
            // A set-up error becomes a panic, so it takes the same path as a panic raised by the
            // hook itself, and ejecutar_protegido then returns false.
            comun::panico("Failed to setup app: " + arrancada.error());
        }
    });
    if (!sano) {
        // This only sets the flag. The loop's first wait sees terminar and leaves without running
        // any pending work.
        terminar_bucle(comun::CODIGO_DE_PANICO, false);
    }
    for (;;) {
        {
            std::unique_lock bloqueo(bucle_->mutex);
            // The predicate covers spurious wake-ups and wakes that were sent before this wait
            // began.
            bucle_->aviso.wait(bloqueo, [&] { return bucle_->despierto || bucle_->terminar; });
            // terminar is checked before despierto, so work posted after the stop is never run by
            // this loop.
            if (bucle_->terminar) {
                break;
            }
            // The flag is cleared under the lock before the queue runs. A post that arrives while
            // the queue is running sets it again and causes one more pass.
            bucle_->despierto = false;
        }
        // A panic in a queued task requests the stop. The loop ends at its next wait.
        if (!comun::ejecutar_protegido([this] { hilo().ejecutar_pendientes(); })) {
            terminar_bucle(comun::CODIGO_DE_PANICO, false);
        }
    }
    hilo().cerrar();
}

void AplicacionDoble::terminar_bucle(int codigo, bool reinicio) {
    {
        auto registro = registro_.bloquear();
        // The first code wins. If terminar_bucle(3, false) runs before terminar_bucle(0, true),
        // the code stays 3 while reinicios becomes 1.
        if (!registro->codigo) {
            registro->codigo = codigo;
        }
        if (reinicio) {
            ++registro->reinicios;
        }
    }
    {
        // The record lock is released before the loop mutex is taken, so the two are never held
        // together.
        std::lock_guard bloqueo(bucle_->mutex);
        bucle_->terminar = true;
    }
    bucle_->aviso.notify_one();
}

void AplicacionDoble::salir(int codigo) {
    // The weak pointer keeps the posted task from extending the application's life. If the
    // application is gone when the task runs, the task does nothing.
    std::weak_ptr<Aplicacion> debil = weak_from_this();
    auto publicado = en_hilo_principal([debil, codigo] {
        if (auto aplicacion = debil.lock()) {
            static_cast<AplicacionDoble&>(*aplicacion).terminar_bucle(codigo, false);
        }
    });
    // When posting fails, the loop cannot be reached, so only the code is recorded, and the first
    // code still wins.
    if (!publicado) {
        // The real process would end on the spot.
        auto registro = registro_.bloquear();
        if (!registro->codigo) {
            registro->codigo = codigo;
        }
    }
}

void AplicacionDoble::reiniciar_ahora() {
    std::weak_ptr<Aplicacion> debil = weak_from_this();
    auto publicado = en_hilo_principal([debil] {
        if (auto aplicacion = debil.lock()) {
            static_cast<AplicacionDoble&>(*aplicacion).terminar_bucle(0, true);
        }
    });
    // Without the loop, the restart is counted at once, and the code becomes 0 unless an earlier
    // one was recorded.
    if (!publicado) {
        auto registro = registro_.bloquear();
        ++registro->reinicios;
        if (!registro->codigo) {
            registro->codigo = 0;
        }
    }
}

std::expected<std::filesystem::path, std::string> AplicacionDoble::carpeta_local_de_datos() const {
    return entorno_.carpeta_local_de_datos;
}

bool AplicacionDoble::abrir_fuera(const std::string& direccion) {
    registro_.bloquear()->direcciones.push_back(direccion);
    // The address is recorded whether or not the environment accepts it.
    return entorno_.acepta_direcciones;
}

std::expected<void, std::string> AplicacionDoble::abrir_fuera_aparte(
    std::string direccion, std::function<void(bool aceptada)> al_saber) {
    // This runs synchronously, so the address is recorded and al_saber has run before the call
    // returns. It always succeeds.
    bool aceptada = abrir_fuera(direccion);
    if (al_saber) {
        al_saber(aceptada);
    }
    return {};
}

std::expected<void, std::string> AplicacionDoble::habilitar_arranque_al_iniciar_sesion() {
    bool registrado = false;
    // The plug-in check comes first: without the plug-in the error is ARRANQUE_NO_REGISTRADO, even
    // if a different failure is configured.
    for (const Complemento& complemento : complementos_) {
        registrado = registrado || std::holds_alternative<ArranqueAlIniciarSesion>(complemento);
    }
    if (!registrado) {
        return std::unexpected(std::string(ARRANQUE_NO_REGISTRADO));
    }
    // A configured failure is returned as it is and leaves arranque_habilitado false.
    if (entorno_.fallo_del_arranque) {
        return std::unexpected(*entorno_.fallo_del_arranque);
    }
    registro_.bloquear()->arranque_habilitado = true;
    return {};
}

std::optional<int> AplicacionDoble::codigo_de_salida() const {
    return registro_.bloquear()->codigo;
}

int AplicacionDoble::reinicios() const {
    return registro_.bloquear()->reinicios;
}

std::vector<std::string> AplicacionDoble::direcciones_abiertas() const {
    return registro_.bloquear()->direcciones;
}

bool AplicacionDoble::arranque_habilitado() const {
    return registro_.bloquear()->arranque_habilitado;
}

void AplicacionDoble::simular_segundo_arranque(std::vector<std::string> argumentos,
                                               std::string carpeta) {
    // Only the first single-instance plug-in that has a callback is used, and the return after
    // posting skips any later one. With no such plug-in, the call does nothing.
    for (const Complemento& complemento : complementos_) {
        const auto* unica = std::get_if<InstanciaUnica>(&complemento);
        if (unica == nullptr || !unica->al_segundo_arranque) {
            continue;
        }
        std::weak_ptr<Aplicacion> debil = weak_from_this();
        (void)en_hilo_principal(
            [debil, callback = unica->al_segundo_arranque, argumentos, carpeta] {
                // The callback, arguments and folder are captured by copy because the task runs
                // later on the main thread.
                if (auto aplicacion = debil.lock()) {
                    callback(*aplicacion, argumentos, carpeta);
                }
            });
        return;
    }
}

std::shared_ptr<VentanaDoble> AplicacionDoble::ventana_doble(std::string_view etiqueta) const {
    // The unchecked cast holds because construir_ventana only ever builds VentanaDoble; the same
    // holds for bandejas below.
    return std::static_pointer_cast<VentanaDoble>(ventana(etiqueta));
}

std::shared_ptr<BandejaDoble> AplicacionDoble::bandeja_doble(std::string_view id) const {
    return std::static_pointer_cast<BandejaDoble>(bandeja(id));
}

std::expected<std::shared_ptr<Ventana>, std::string> AplicacionDoble::construir_ventana(
    ConfiguracionDeVentana configuracion) {
    std::weak_ptr<Aplicacion> debil = weak_from_this();
    // The window shares the application's main thread, context and command handler. On destruction
    // it calls olvidar_ventana with its label through a weak pointer, so a window that outlives
    // the application does nothing.
    auto ventana = std::make_shared<VentanaDoble>(
        std::move(configuracion), hilo_compartido(), contexto_, manejador_,
        [debil](const std::string& etiqueta) {
            if (auto aplicacion = debil.lock()) {
                static_cast<AplicacionDoble&>(*aplicacion).olvidar_ventana(etiqueta);
            }
        });
    return ventana;
}

std::expected<std::shared_ptr<Bandeja>, std::string> AplicacionDoble::construir_bandeja(
    ConfiguracionDeBandeja configuracion) {
    // The tray shows the default icon only when the configuration asks for it and the context has
    // one.
    bool con_icono = configuracion.icono_de_la_aplicacion && contexto_->icono.has_value();
    return std::make_shared<BandejaDoble>(std::move(configuracion), con_icono, weak_from_this(),
                                          hilo_compartido());
}

void AplicacionDoble::retirar_bandeja(const std::shared_ptr<Bandeja>& bandeja) {
    // This only marks the double as removed. Its viva then turns false and simulated clicks stop
    // reaching handlers.
    static_cast<BandejaDoble&>(*bandeja).retirar();
}

}  // namespace caja::marco::doble
