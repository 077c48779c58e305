#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "caja/src/marco/bandeja.hpp"
#include "caja/src/marco/contexto.hpp"
#include "caja/src/marco/hilo_principal.hpp"
#include "caja/src/marco/puente.hpp"
#include "caja/src/marco/registro_de_estados.hpp"
#include "caja/src/marco/ventana.hpp"
#include "comun/candado.hpp"

namespace caja::marco {

// Addresses held at once on their way to the desktop (Aplicacion::abrir_fuera_aparte), the one
// being handed over included: a user follows a few links at a time, a page that keeps asking gets
// no thread and no memory for each.
inline constexpr std::size_t DIRECCIONES_HACIA_FUERA = 16;

class Aplicacion;

// Plug-in: one running copy per user. A second start hands its arguments (the program path
// first) and working folder to the running copy, whose callback gets them on the main thread,
// and ends with exit code 0 before anything else happens.
struct InstanciaUnica {
    std::function<void(Aplicacion&, std::vector<std::string> argumentos, std::string carpeta)>
        al_segundo_arranque;
};

// Plug-in: starting the program when the user logs in, under a name and with these arguments.
// Registering only configures it; Aplicacion::habilitar_arranque_al_iniciar_sesion turns it on.
struct ArranqueAlIniciarSesion {
    std::string nombre;
    std::vector<std::string> argumentos;
};

using Complemento = std::variant<InstanciaUnica, ArranqueAlIniciarSesion>;

// The set-up hook: called once on the main thread when the event loop is ready. An error ends the
// program with a panic "Failed to setup app: {error}".
using AlArrancar = std::function<std::expected<void, std::string>(Aplicacion&)>;

// What an application is built from.
struct Constructor {
    std::vector<Complemento> complementos;  // initialised in this order
    ManejadorDeComandos manejador_de_comandos;
    AlArrancar al_arrancar;

    Constructor& con(Complemento complemento) {
        complementos.push_back(std::move(complemento));
        return *this;
    }
};

// The running application, as the shell sees it. The same interface has a GTK + WebKitGTK
// implementation (caja/src/marco/gtk) and a headless double for tests (caja/tests/doble).
//
// Threads: the thread that runs the event loop is the main thread; every hook and handler runs
// there. The lookups, the state registry, en_hilo_principal, salir and reiniciar may be called
// from any thread.
class Aplicacion : public std::enable_shared_from_this<Aplicacion> {
    friend class ReinicioRetenido;

  public:
    virtual ~Aplicacion() = default;

    // Runs the event loop on the calling thread, which must be the one that built the
    // application. The desktop implementation never returns: the process ends with the loop.
    virtual void ejecutar() = 0;
    // Ends the loop, then the process with this exit code. When the loop cannot be reached the
    // process ends at once.
    virtual void salir(int codigo) = 0;
    // Ends the loop, then starts the same executable again with the same arguments. Asked for
    // on a thread that answers a page call under a ReinicioRetenido, it waits until that call's
    // answer has reached the page.
    void reiniciar();

    std::expected<void, std::string> en_hilo_principal(std::function<void()> tarea) {
        return hilo_->publicar(std::move(tarea));
    }
    bool en_el_hilo_principal() const { return hilo_->es_el_actual(); }

    // The application-local data folder (the user's data home joined with the identifier); it
    // may not exist yet.
    virtual std::expected<std::filesystem::path, std::string> carpeta_local_de_datos() const = 0;

    // Builds a window; its label must be new. Called off the main thread it waits for it.
    std::expected<std::shared_ptr<Ventana>, std::string> crear_ventana(
        ConfiguracionDeVentana configuracion);
    std::shared_ptr<Ventana> ventana(std::string_view etiqueta) const;

    // Builds a tray icon; its id must be new. Called off the main thread it waits for it.
    std::expected<std::shared_ptr<Bandeja>, std::string> crear_bandeja(
        ConfiguracionDeBandeja configuracion);
    std::shared_ptr<Bandeja> bandeja(std::string_view id) const;
    // Takes the icon off the desktop; false when there is none with that id.
    bool quitar_bandeja(std::string_view id);

    // Hands an address to the user's default handler; false when it was not accepted. The desktop
    // may take its time over it (its lookup of the handler reads the user's files).
    virtual bool abrir_fuera(const std::string& direccion) = 0;
    // The same, apart from the main loop, which goes on meanwhile (a page waits on it for each
    // navigation answer): al_saber gets whether it was accepted, on whatever thread handed it over.
    // Addresses go out one at a time, in order, and only so many wait: past that, or when the
    // hand-over cannot start, the address is not handed over and the reason comes back at once.
    virtual std::expected<void, std::string> abrir_fuera_aparte(
        std::string direccion, std::function<void(bool aceptada)> al_saber) = 0;

    // Turns start at login on, with the registered plug-in's name and arguments.
    virtual std::expected<void, std::string> habilitar_arranque_al_iniciar_sesion() = 0;

    RegistroDeEstados& estados() { return estados_; }
    template <class T>
    bool registrar(std::shared_ptr<T> estado) {
        return estados_.registrar(std::move(estado));
    }
    template <class T>
    std::shared_ptr<T> estado() const {
        return estados_.obtener<T>();
    }

  protected:
    explicit Aplicacion(std::shared_ptr<HiloPrincipal> hilo) : hilo_(std::move(hilo)) {}

    // The restart itself, made at once.
    virtual void reiniciar_ahora() = 0;

    HiloPrincipal& hilo() { return *hilo_; }
    const std::shared_ptr<HiloPrincipal>& hilo_compartido() const { return hilo_; }

    // Main thread only: the implementation's own building and removal.
    virtual std::expected<std::shared_ptr<Ventana>, std::string> construir_ventana(
        ConfiguracionDeVentana configuracion) = 0;
    virtual std::expected<std::shared_ptr<Bandeja>, std::string> construir_bandeja(
        ConfiguracionDeBandeja configuracion) = 0;
    virtual void retirar_bandeja(const std::shared_ptr<Bandeja>& bandeja) = 0;

    // A destroyed window leaves the lookup.
    void olvidar_ventana(const std::string& etiqueta);
    // Every window and tray icon, for the clean-up when the loop ends.
    std::vector<std::shared_ptr<Ventana>> todas_las_ventanas() const;
    std::vector<std::shared_ptr<Bandeja>> todas_las_bandejas() const;

  private:
    std::shared_ptr<HiloPrincipal> hilo_;
    RegistroDeEstados estados_;
    mutable comun::Candado<std::map<std::string, std::shared_ptr<Ventana>, std::less<>>> ventanas_;
    mutable comun::Candado<std::map<std::string, std::shared_ptr<Bandeja>, std::less<>>> bandejas_;
};

// Holds back the restarts asked for on the thread that builds it, for as long as it lives there:
// the thread answering a page call, whose restart must not end the program before the answer has
// reached the page. `soltar` hands the restart asked for meanwhile over as a token that makes it
// when its last holder lets go of it (the layer keeps it with the answer until the page has
// that); a restart never handed over is made when this ends.
class ReinicioRetenido {
  public:
    explicit ReinicioRetenido(Aplicacion& aplicacion);
    ReinicioRetenido(const ReinicioRetenido&) = delete;
    ReinicioRetenido& operator=(const ReinicioRetenido&) = delete;
    ~ReinicioRetenido();

    // The held restart, none when none was asked for; the thread's restarts are no longer held.
    std::shared_ptr<void> soltar();

    // True when a ReinicioRetenido of this thread took the restart in.
    static bool retener();

  private:
    std::shared_ptr<Aplicacion> aplicacion_;
    bool pedido_ = false;
    bool activo_ = true;
    ReinicioRetenido* anterior_;
};

// The refusal to turn start at login on without its plug-in.
inline constexpr std::string_view ARRANQUE_NO_REGISTRADO =
    "the start-at-login plug-in is not registered";

// The refusals of a label or id already in use.
std::string error_de_etiqueta_repetida(std::string_view etiqueta);
std::string error_de_id_de_bandeja_repetido(std::string_view id);

}  // namespace caja::marco
