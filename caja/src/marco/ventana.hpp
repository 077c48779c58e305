#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "caja/src/marco/hilo_principal.hpp"

namespace caja::marco {

class Ventana;

struct Tamano {
    int ancho = 0;
    int alto = 0;
};

enum class EventoDeCarga { Iniciada, Terminada };

enum class DecisionDeVentanaNueva { Permitir, Denegar };

// An event of a window, as its listener gets it. Only a close request can be prevented.
class EventoDeVentana {
  public:
    enum class Tipo { PedidoDeCierre, Destruida };

    explicit EventoDeVentana(Tipo tipo) : tipo_(tipo) {}
    Tipo tipo() const { return tipo_; }
    // Keeps the window open after a close request.
    void prevenir_cierre() { prevenido_ = tipo_ == Tipo::PedidoDeCierre; }
    bool cierre_prevenido() const { return prevenido_; }

  private:
    Tipo tipo_;
    bool prevenido_ = false;
};

using OyenteDeVentana = std::function<void(Ventana&, EventoDeVentana&)>;

// How a window is built. Every hook runs on the main thread.
struct ConfiguracionDeVentana {
    std::string etiqueta;
    // The address the window opens.
    std::string url;
    std::string titulo;
    Tamano tamano_interior{800, 600};
    std::optional<Tamano> tamano_minimo;
    bool centrada = false;
    bool maximizada = false;
    bool visible = true;
    // Before a navigation of the window's document: false cancels it. On WebKitGTK a web address
    // is asked about when its answer arrives, or when its load fails without one (false then keeps
    // the page the window had).
    std::function<bool(const std::string& url)> al_navegar;
    // When the page asks for a new window: Permitir lets the webview open it as its own popup.
    std::function<DecisionDeVentanaNueva(const std::string& url)> al_pedir_ventana_nueva;
    // When a new document starts loading in the window, and when it has finished.
    std::function<void(Ventana&, EventoDeCarga, const std::string& url)> al_cargar_pagina;
};

// A window of the application. Requests made on the main thread act at once; made on any other
// thread they are posted to it and succeed once posted. Queries made on another thread wait for
// the main thread's answer. Each returns an error text once the event loop is gone (and, when
// made on the main thread, once the window is).
class Ventana : public std::enable_shared_from_this<Ventana> {
  public:
    enum class Solicitud {
        Mostrar,
        Esconder,
        Maximizar,
        Desmaximizar,
        Minimizar,
        Desminimizar,
        Enfocar,
        ConDecoraciones,
        SinDecoraciones,
        PedirCierre,
    };
    enum class Consulta { Visible, Minimizada, Maximizada };

    virtual ~Ventana() = default;

    const std::string& etiqueta() const { return etiqueta_; }

    std::expected<void, std::string> mostrar() { return solicitar(Solicitud::Mostrar); }
    std::expected<void, std::string> esconder() { return solicitar(Solicitud::Esconder); }
    std::expected<void, std::string> maximizar() { return solicitar(Solicitud::Maximizar); }
    std::expected<void, std::string> desmaximizar() { return solicitar(Solicitud::Desmaximizar); }
    std::expected<void, std::string> minimizar() { return solicitar(Solicitud::Minimizar); }
    std::expected<void, std::string> desminimizar() { return solicitar(Solicitud::Desminimizar); }
    std::expected<void, std::string> enfocar() { return solicitar(Solicitud::Enfocar); }
    std::expected<void, std::string> poner_decoraciones(bool con) {
        return solicitar(con ? Solicitud::ConDecoraciones : Solicitud::SinDecoraciones);
    }
    // Asks the window to close, as its close button does: the event listener may prevent it.
    std::expected<void, std::string> pedir_cierre() { return solicitar(Solicitud::PedirCierre); }
    std::expected<void, std::string> poner_zoom(double factor);

    std::expected<bool, std::string> visible() { return consultar(Consulta::Visible); }
    std::expected<bool, std::string> minimizada() { return consultar(Consulta::Minimizada); }
    std::expected<bool, std::string> maximizada() { return consultar(Consulta::Maximizada); }
    // Off the main thread: waits until the window is maximized (or not) as asked, or until the
    // limit passes, and answers the state it is in then. A window manager acts on a request when
    // it gets to it; on the main thread itself the state is answered at once.
    std::expected<bool, std::string> esperar_maximizada(bool esperada,
                                                        std::chrono::milliseconds limite);

    // Installs the listener of the window's events, replacing any earlier one.
    std::expected<void, std::string> escuchar_eventos(OyenteDeVentana oyente);

  protected:
    Ventana(std::string etiqueta, std::shared_ptr<HiloPrincipal> hilo);

    // Main thread only.
    virtual bool viva() const = 0;
    virtual void aplicar(Solicitud solicitud) = 0;
    virtual void aplicar_zoom(double factor) = 0;
    virtual bool responder(Consulta consulta) = 0;

    // Hands an event to the listener (main thread); returns whether a close was prevented.
    bool avisar(EventoDeVentana::Tipo tipo);
    // Wakes the threads waiting for the window's state: it has changed.
    void avisar_cambio_de_estado();

    HiloPrincipal& hilo() { return *hilo_; }

  private:
    std::expected<void, std::string> solicitar(Solicitud solicitud);
    std::expected<void, std::string> en_la_ventana(std::function<void(Ventana&)> accion);
    std::expected<bool, std::string> consultar(Consulta consulta);

    std::string etiqueta_;
    std::shared_ptr<HiloPrincipal> hilo_;
    std::shared_ptr<OyenteDeVentana> oyente_;  // main thread only
    std::mutex mutex_del_estado_;
    std::condition_variable cambio_de_estado_;
    std::uint64_t cambios_de_estado_ = 0;
};

// The text of a request made on the main thread to a window already destroyed.
std::string error_de_ventana_destruida(std::string_view etiqueta);

}  // namespace caja::marco
