#pragma once

// The register's start-up, run once on the main thread when the event loop is ready: data folder
// and log, browser data, configuration, shared states and worker threads, start at login, the
// window and the tray.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "caja/src/marco/aplicacion.hpp"
#include "caja/src/mensaje.hpp"
#include "impresora/src/actualizador/hilo.hpp"
#include "impresora/src/avisos.hpp"
#include "impresora/src/config.hpp"
#include "impresora/src/impresion.hpp"

namespace caja {

inline constexpr std::string_view ARGUMENTO_ESCONDIDA = "--escondida";

// What the start-up takes from its surroundings; tests give their own.
struct PiezasDelArranque {
    // This process's arguments, the program path first.
    std::vector<std::string> argumentos;
    std::function<std::expected<std::filesystem::path, std::string>()> ruta_del_ejecutable;
    // The printer port the worker threads share.
    FabricaDeImpresion fabrica;
    // The printer-change poller's body; it runs on a thread of its own for the life of the
    // process.
    std::function<void(std::shared_ptr<impresora::Impresion>, std::shared_ptr<impresora::Cambios>)>
        vigilar;
    // The update thread's body; none starts no update thread.
    std::function<void(impresora::actualizador::Actualizador)> actualizar;
};

// The pieces of the real program: its own arguments and executable, the system's spooler.
PiezasDelArranque piezas_del_sistema();

struct BanderasDeArranque {
    // Started with "--escondida": the window starts hidden.
    bool escondida = false;
    // Automatic updates on, and "uninstall.exe" lies beside the executable: the installer put
    // this copy in place.
    bool instalado = false;
};

BanderasDeArranque calcular_banderas(const impresora::Config& config,
                                     const PiezasDelArranque& piezas);

// The whole start-up. An error ends the program (the layer turns it into a panic, which the log
// shows).
std::expected<void, std::string> al_arrancar(marco::Aplicacion& aplicacion,
                                             const PiezasDelArranque& piezas);

// The set-up hook to register with the application builder.
marco::AlArrancar crear_al_arrancar(PiezasDelArranque piezas);

}  // namespace caja
