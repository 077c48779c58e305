/*
 * Implements the window double. Requests from the shared Ventana code change a locked
 * EstadoDeVentana instead of a desktop window, and queries read it back. The simular_* calls run
 * page and user events on the main thread and wait for their result. Closing asks the listeners
 * first; when they do not prevent it, the window is marked destroyed and the application is told
 * its label. Page calls go through the same bridge dispatch as real ones and are answered through
 * a future.
 */
#include "caja/tests/doble/ventana_doble.hpp"

#include <utility>

namespace caja::marco::doble {

// The base takes the label from configuracion before it is moved into configuracion_.
VentanaDoble::VentanaDoble(ConfiguracionDeVentana configuracion,
                           std::shared_ptr<HiloPrincipal> hilo,
                           std::shared_ptr<const Contexto> contexto,
                           std::shared_ptr<const ManejadorDeComandos> manejador,
                           std::function<void(const std::string&)> al_destruirse)
    : Ventana(configuracion.etiqueta, std::move(hilo)),
      configuracion_(std::move(configuracion)),
      contexto_(std::move(contexto)),
      manejador_(std::move(manejador)),
      al_destruirse_(std::move(al_destruirse)) {
    // The initial state copies url, visible and maximizada from the stored configuration; the
    // other fields keep EstadoDeVentana's defaults.
    auto estado = estado_.bloquear();
    estado->url = configuracion_.url;
    estado->visible = configuracion_.visible;
    estado->maximizada = configuracion_.maximizada;
}

EstadoDeVentana VentanaDoble::estado() const {
    return *estado_.bloquear();
}

bool VentanaDoble::viva() const {
    return !estado_.bloquear()->destruida;
}

void VentanaDoble::aplicar(Solicitud solicitud) {
    // A close request is handled before the state lock is taken, because cerrar_si_no_se_previene
    // takes that lock itself and notifies listeners.
    if (solicitud == Solicitud::PedirCierre) {
        cerrar_si_no_se_previene();
        return;
    }
    auto estado = estado_.bloquear();
    switch (solicitud) {
        case Solicitud::Mostrar:
            estado->visible = true;
            break;
        // Hiding, like minimizing below, also drops focus.
        case Solicitud::Esconder:
            estado->visible = false;
            estado->enfocada = false;
            break;
        case Solicitud::Maximizar:
            estado->maximizada = true;
            break;
        case Solicitud::Desmaximizar:
            estado->maximizada = false;
            break;
        case Solicitud::Minimizar:
            estado->minimizada = true;
            estado->enfocada = false;
            break;
        case Solicitud::Desminimizar:
            estado->minimizada = false;
            break;
        case Solicitud::Enfocar:
            // Focus is granted only to a visible, unminimized window. For example, Enfocar on a
            // hidden window leaves enfocada false.
            estado->enfocada = estado->visible && !estado->minimizada;
            break;
        case Solicitud::ConDecoraciones:
            estado->decoraciones = true;
            break;
        case Solicitud::SinDecoraciones:
            estado->decoraciones = false;
            break;
        // Already handled above; it is listed so the switch covers every value.
        case Solicitud::PedirCierre:
            break;
    }
}

void VentanaDoble::aplicar_zoom(double factor) {
    estado_.bloquear()->zoom = factor;
}

bool VentanaDoble::responder(Consulta consulta) {
    auto estado = estado_.bloquear();
    switch (consulta) {
        case Consulta::Visible:
            return estado->visible;
        case Consulta::Minimizada:
            return estado->minimizada;
        case Consulta::Maximizada:
            return estado->maximizada;
    }
    // Reached only with a value outside the enumeration.
    return false;
}

void VentanaDoble::cerrar_si_no_se_previene() {
    // A true answer means a listener prevented the close, and the window stays as it is.
    if (avisar(EventoDeVentana::Tipo::PedidoDeCierre)) {
        return;
    }
    {
        // The lock is released before the Destruida notice and the callback, either of which may
        // read the window again.
        auto estado = estado_.bloquear();
        estado->destruida = true;
        estado->visible = false;
    }
    avisar(EventoDeVentana::Tipo::Destruida);
    if (al_destruirse_) {
        al_destruirse_(etiqueta());
    }
}

bool VentanaDoble::simular_pedido_de_cierre() {
    auto propia = std::static_pointer_cast<VentanaDoble>(shared_from_this());
    auto prevenido = hilo().esperar<bool>([propia] {
        // An already destroyed window reports false, meaning not prevented.
        if (!propia->viva()) {
            return false;
        }
        propia->cerrar_si_no_se_previene();
        // If the window is still alive after the attempt, the listener prevented the close.
        return propia->viva();
    });
    return prevenido.value_or(false);
}

bool VentanaDoble::simular_navegacion(const std::string& url) {
    auto propia = std::static_pointer_cast<VentanaDoble>(shared_from_this());
    auto permitida = hilo().esperar<bool>([propia, url] {
        bool permitida =
            !propia->configuracion_.al_navegar || propia->configuracion_.al_navegar(url);
        // An allowed navigation on a destroyed window is reported as allowed but changes nothing.
        if (permitida && propia->viva()) {
            propia->estado_.bloquear()->url = url;
            // The load events run, started then finished, after the new address is stored, so the
            // hook sees the new url in the state.
            propia->simular_carga(EventoDeCarga::Iniciada, url);
            propia->simular_carga(EventoDeCarga::Terminada, url);
        }
        return permitida;
    });
    return permitida.value_or(false);
}

void VentanaDoble::simular_carga(EventoDeCarga evento, const std::string& url) {
    auto propia = std::static_pointer_cast<VentanaDoble>(shared_from_this());
    (void)hilo().esperar<bool>([propia, evento, url] {
        if (propia->configuracion_.al_cargar_pagina) {
            propia->configuracion_.al_cargar_pagina(*propia, evento, url);
        }
        return true;
    });
}

DecisionDeVentanaNueva VentanaDoble::simular_ventana_nueva(const std::string& url) {
    auto propia = std::static_pointer_cast<VentanaDoble>(shared_from_this());
    auto decision = hilo().esperar<DecisionDeVentanaNueva>([propia, url] {
        if (!propia->configuracion_.al_pedir_ventana_nueva) {
            // With no hook, new windows are denied; the same answer is used below when the wait
            // yields no value.
            return DecisionDeVentanaNueva::Denegar;
        }
        return propia->configuracion_.al_pedir_ventana_nueva(url);
    });
    return decision.value_or(DecisionDeVentanaNueva::Denegar);
}

std::future<Respuesta> VentanaDoble::invocar(std::string comando, std::string argumentos,
                                             OrigenDeLlamada origen) {
    // The promise sits behind a shared pointer so that the completion callback can be copied along
    // with the Llamada into the posted task.
    auto promesa = std::make_shared<std::promise<Respuesta>>();
    std::future<Respuesta> futuro = promesa->get_future();
    Llamada llamada(std::move(comando), etiqueta(), std::move(origen), std::move(argumentos),
                    [promesa](Respuesta respuesta) { promesa->set_value(std::move(respuesta)); });
    // The copies captured in the task keep the context and handler alive until the dispatch runs.
    auto contexto = contexto_;
    auto manejador = manejador_;
    auto publicada = hilo().publicar([contexto, manejador, llamada]() mutable {
        despachar_llamada(*contexto, *manejador, std::move(llamada));
    });
    // The task will never run, so the call is rejected here with the posting error.
    if (!publicada) {
        llamada.rechazar(publicada.error());
    }
    return futuro;
}

}  // namespace caja::marco::doble
