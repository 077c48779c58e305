/*
 * Runs the register on the headless test application, without the real start-up's files and
 * threads. arranque_de_prueba registers the shared states, and the window and tray if asked.
 * ImpresionDePrueba, handed out by fabrica_de_prueba, stands in for the spooler. CajaDePrueba
 * builds a Despacho first, then an AplicacionDePrueba whose constructor uses that Despacho, and
 * links the two once the application exists. Its helpers answer a text either as the command's
 * worker would, through the Despacho's factory, or as the printer agent alone would, against the
 * same Sala.
 */
#pragma once

#include <memory>
#include <string>

#include "caja/src/bandeja_caja.hpp"
#include "caja/src/comando.hpp"
#include "caja/src/estados.hpp"
#include "caja/src/mensaje.hpp"
#include "caja/src/ventana_caja.hpp"
#include "caja/tests/shell/aplicacion_de_prueba.hpp"
#include "comun/hosts.hpp"
#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/protocolo.hpp"
#include "impresora/src/sala/sala.hpp"

namespace caja::pruebas {

// A printer port that touches no spooler: one ready printer, and every print is job 7.
class ImpresionDePrueba final : public impresora::Impresion {
  public:
    // Always the same single default printer, so tests can compare listings exactly.
    std::expected<impresora::ListaDeImpresoras, std::string> listar_impresoras() override {
        return impresora::ListaDeImpresoras{{.nombre = "Mostrador",
                                             .predeterminada = true,
                                             .driver = "Generic / Text Only",
                                             .puerto = "socket://127.0.0.1:9100",
                                             .estado = "lista"}};
    }
    // Keeps the printed data in ultimo for the test to inspect and reports job 7 for every call;
    // the other arguments are ignored.
    impresora::ResultadoDeImpresion imprimir(std::string_view, std::string_view datos,
                                             std::string_view,
                                             std::optional<std::string_view>) override {
        ultimo = std::string(datos);
        return 7u;
    }
    std::string ultimo;
};

// The Actividad handed in is ignored; each call yields a fresh port, so ultimo is never shared
// between two ports.
inline FabricaDeImpresion fabrica_de_prueba() {
    return
        [](std::shared_ptr<impresora::Actividad>) { return std::make_shared<ImpresionDePrueba>(); };
}

// The point of sale the build opens, and an address on it.
inline comun::Url url_de_la_caja() {
    // Dereferences the parse result without a check, so the build's URL_CAJA must parse.
    return *comun::Url::analizar(comun::hosts::URL_CAJA);
}
// For example, en_la_caja("/") gives the register's origin followed by "/", which is what the
// window's URL is compared against.
inline std::string en_la_caja(std::string_view ruta) {
    return url_de_la_caja().origen() + std::string(ruta);
}

// The states the register's start-up shares, and (unless told otherwise) its window and tray,
// without the files and threads of the real start-up.
inline marco::AlArrancar arranque_de_prueba(std::filesystem::path carpeta, bool con_ventana,
                                            bool escondida = false) {
    // The folder is moved into the closure, so every registered path below lies under it.
    return [carpeta = std::move(carpeta), con_ventana,
            escondida](marco::Aplicacion& aplicacion) -> std::expected<void, std::string> {
        aplicacion.registrar(std::make_shared<DatosEquipo>(
            DatosEquipo{.carpeta_webview = carpeta / "webview", .url_caja = url_de_la_caja()}));
        aplicacion.registrar(std::make_shared<DatosActualizacion>(
            DatosActualizacion{.carpeta = carpeta / "actualizacion"}));
        aplicacion.registrar(std::make_shared<impresora::Sala>(
            carpeta / "sala.json", std::vector<std::string>{}, impresora::Guardado{}));
        aplicacion.registrar(std::make_shared<impresora::Cambios>());
        aplicacion.registrar(std::make_shared<impresora::Actividad>());
        aplicacion.registrar(std::make_shared<PrimerOcultamiento>());
        aplicacion.registrar(std::make_shared<CargasDeLaCaja>());
        // Without a window the states alone are registered and the start-up succeeds.
        if (!con_ventana) {
            return {};
        }
        // A failed window stops here, so no tray is made.
        if (auto ventana = crear_ventana_caja(aplicacion, url_de_la_caja(), escondida); !ventana) {
            return ventana;
        }
        return crear_bandeja_caja(aplicacion);
    };
}

// The register's application on the headless layer, with its command handler.
class CajaDePrueba {
  public:
    explicit CajaDePrueba(bool con_ventana = true, bool escondida = false)
        : despacho_(std::make_shared<Despacho>(fabrica_de_prueba())),
          prueba_(marco::doble::Entorno{}, constructor(con_ventana, escondida)) {
        // The Despacho can only be linked once prueba_ exists, because it needs the shared
        // application.
        despacho_->enlazar(prueba_.compartida());
    }

    AplicacionDePrueba& prueba() { return prueba_; }
    marco::Aplicacion& aplicacion() { return prueba_.aplicacion(); }
    Despacho& despacho() { return *despacho_; }
    std::shared_ptr<marco::doble::VentanaDoble> ventana() {
        return prueba_.doble().ventana_doble(ETIQUETA_CAJA);
    }
    std::shared_ptr<marco::doble::BandejaDoble> bandeja() {
        return prueba_.doble().bandeja_doble(ID_BANDEJA);
    }
    // Dereferences without a check; the start-up always registers Cambios before this can be
    // called.
    impresora::Cambios& cambios() { return *aplicacion().estado<impresora::Cambios>(); }

    // What one message gets, as the command's worker builds its context (on this thread, never
    // the main one).
    ContextoDelMensaje contexto(std::string texto) {
        // Each state is looked up anew; DatosEquipo and DatosActualizacion are dereferenced, so
        // they must be registered, which arranque_de_prueba does.
        auto& aplicacion = prueba_.aplicacion();
        return ContextoDelMensaje{
            .aplicacion = prueba_.compartida(),
            .ventana = ventana_caja(aplicacion),
            .texto = std::move(texto),
            .datos_equipo = *aplicacion.estado<DatosEquipo>(),
            .datos_actualizacion = *aplicacion.estado<DatosActualizacion>(),
            .actividad = aplicacion.estado<impresora::Actividad>(),
            .sala = aplicacion.estado<impresora::Sala>(),
            .cambios = aplicacion.estado<impresora::Cambios>(),
        };
    }
    // Runs the command's handling on the calling thread, with the same factory the Despacho got.
    std::string atender(std::string texto) {
        return atender_mensaje(contexto(std::move(texto)), fabrica_de_prueba());
    }
    // What the agent alone answers to the same text.
    std::string agente(std::string_view texto) {
        // Uses a fresh port but the application's Sala, so pairing state is shared with atender.
        ImpresionDePrueba impresion;
        return impresora::atender_pedido(texto, impresion, *aplicacion().estado<impresora::Sala>());
    }

  private:
    // Reads carpeta_ and despacho_ while prueba_ is being built; this holds only because both
    // members are declared, and so initialized, before prueba_.
    marco::Constructor constructor(bool con_ventana, bool escondida) {
        marco::Constructor constructor;
        // The single-instance rule routes a second start to al_segundo_arranque.
        constructor.con(marco::InstanciaUnica{.al_segundo_arranque = al_segundo_arranque});
        constructor.manejador_de_comandos = manejador_de_comandos(despacho_);
        constructor.al_arrancar = arranque_de_prueba(carpeta_.ruta(), con_ventana, escondida);
        return constructor;
    }

    comun::pruebas::CarpetaTemporal carpeta_;
    std::shared_ptr<Despacho> despacho_;
    AplicacionDePrueba prueba_;
};

}  // namespace caja::pruebas
