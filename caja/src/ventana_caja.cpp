/*
 * Builds the register's window through the marco layer and holds the handlers it calls back for
 * page loads, close requests and a second start. Each handler the window keeps captures only a
 * weak reference to the application, so once the application is gone an event does nothing.
 * Closing the window hides it instead, and the tray notice comes only on the first hide, guarded
 * by an atomic flag in the application's state. The page-load counter lives in that same state and
 * is bumped on each document that starts loading.
 */
#include "caja/src/ventana_caja.hpp"

#include <fmt/format.h>

#include "caja/src/bandeja_caja.hpp"
#include "caja/src/navegacion.hpp"
#include "impresora/src/registro.hpp"

namespace caja {

std::shared_ptr<marco::Ventana> ventana_caja(const marco::Aplicacion& aplicacion) {
    return aplicacion.ventana(ETIQUETA_CAJA);
}

std::expected<void, std::string> crear_ventana_caja(marco::Aplicacion& aplicacion,
                                                    const comun::Url& url_caja, bool escondida) {
    // Weak, so the stored handlers do not own the application: after it is gone, lock() yields
    // null and the event is dropped.
    std::weak_ptr<marco::Aplicacion> debil = aplicacion.weak_from_this();
    auto ventana = aplicacion.crear_ventana(marco::ConfiguracionDeVentana{
        .etiqueta = std::string(ETIQUETA_CAJA),
        .url = url_caja.href(),
        .titulo = std::string(TITULO_CAJA),
        .tamano_interior = TAMANO_CAJA,
        .tamano_minimo = TAMANO_MINIMO_CAJA,
        .centrada = true,
        .maximizada = !escondida,
        .visible = !escondida,
        .al_navegar = manejador_de_navegacion(debil, url_caja),
        .al_pedir_ventana_nueva = manejador_de_ventana_nueva(debil, url_caja),
        .al_cargar_pagina =
            [debil](marco::Ventana& ventana, marco::EventoDeCarga evento, const std::string&) {
                if (auto viva = debil.lock()) {
                    al_cargar_pagina(*viva, ventana, evento);
                }
            },
    });
    // On failure the layer's error text is returned unchanged and no window listener is set.
    if (!ventana) {
        return std::unexpected(ventana.error());
    }
    (void)(*ventana)->escuchar_eventos(
        [debil](marco::Ventana& ventana, marco::EventoDeVentana& evento) {
            if (auto viva = debil.lock()) {
                al_evento_de_ventana(*viva, ventana, evento);
            }
        });
    return {};
}

void abrir_ventana(marco::Aplicacion& aplicacion) {
    auto ventana = ventana_caja(aplicacion);
    if (!ventana) {
        return;
    }
    // Each request goes whatever the one before it gave: a window that cannot leave the
    // minimized state may still come to the front.
    (void)ventana->desminimizar();
    (void)ventana->maximizar();
    (void)ventana->mostrar();
    (void)ventana->enfocar();
    impresora::registrar_linea(impresora::NIVEL_INFO, "Ventana abierta");
}

EstadoVisible estado_ventana(const marco::Aplicacion& aplicacion) {
    auto ventana = ventana_caja(aplicacion);
    if (!ventana) {
        return {};
    }
    // Each query may fail, and any failure gives the default {false, false} rather than a
    // half-filled state; escondida is the negation of visible.
    auto visible = ventana->visible();
    if (!visible) {
        return {};
    }
    auto minimizada = ventana->minimizada();
    if (!minimizada) {
        return {};
    }
    return EstadoVisible{.escondida = !*visible, .minimizada = *minimizada};
}

std::shared_ptr<CargasDeLaCaja> estado_cargas(const marco::Aplicacion& aplicacion) {
    return aplicacion.estado<CargasDeLaCaja>();
}

void al_cargar_pagina(marco::Aplicacion& aplicacion, marco::Ventana& ventana,
                      marco::EventoDeCarga evento) {
    if (evento != marco::EventoDeCarga::Iniciada) {
        return;
    }
    // Every new document gets a new load number, and the system's title bar back: only the page
    // that asks with its own number may take it away (see aplicar_barra).
    if (auto cargas = estado_cargas(aplicacion)) {
        // Without the counter state nothing is counted, but the title bar is still restored below.
        cargas->contador.fetch_add(1);
    }
    if (auto puesta = ventana.poner_decoraciones(true); !puesta) {
        impresora::registrar_linea(
            impresora::NIVEL_ERROR,
            fmt::format("No se pudo regresar la barra de Windows: {}", puesta.error()));
    }
}

void al_evento_de_ventana(marco::Aplicacion& aplicacion, marco::Ventana& ventana,
                          marco::EventoDeVentana& evento) {
    if (evento.tipo() != marco::EventoDeVentana::Tipo::PedidoDeCierre) {
        return;
    }
    // Closing never ends the register: it waits in the tray.
    evento.prevenir_cierre();
    impresora::registrar_linea(impresora::NIVEL_INFO, "Ventana escondida en la bandeja");
    (void)ventana.esconder();
    // exchange(true) returns the earlier value: the first hide sees false and gives the tray
    // notice, and each later one sees true and returns. Without the state no notice is given at
    // all.
    auto primer = aplicacion.estado<PrimerOcultamiento>();
    if (!primer || primer->ocurrido.exchange(true)) {
        return;
    }
    avisar_que_sigue_en_la_bandeja(aplicacion);
}

void al_segundo_arranque(marco::Aplicacion& aplicacion, std::vector<std::string>, std::string) {
    abrir_ventana(aplicacion);
}

}  // namespace caja
