#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "impresora/src/actividad.hpp"

namespace impresora::actualizador {

// The window "caja" as the hand-over sees it.
struct EstadoDeVentana {
    bool oculta = false;
    bool minimizada = false;
};

// Set by the first installer start of this process, and back to false only when that start
// fails: every path that hands over goes through it, so at most one installer starts.
std::atomic<bool>& arranque_instalador();

// What the hand-over needs of the application shell. The shell fills it; the tests give plain
// callables.
struct Aplicacion {
    // The window's state; (false, false) when there is no window or a query fails. Never
    // called on the main thread.
    std::function<EstadoDeVentana()> estado_ventana;
    // Removes the tray icon, when there is one.
    std::function<void()> quitar_bandeja;
    // Asks the application to end with exit code 0, without waiting for it.
    std::function<void()> salir;
    // The start flag; tests give each case a fresh one.
    std::atomic<bool>* arranque = &arranque_instalador();
};

// The update data the page's update actions use.
struct DatosActualizacion {
    std::filesystem::path carpeta;
    std::string canal;
    bool instalado = false;  // automatic updates on and a copy the installer put in place
};

inline constexpr std::string_view NOMBRE_DESINSTALADOR = "uninstall.exe";

// The executable's path with its last component replaced by "uninstall.exe".
std::filesystem::path ruta_desinstalador(const std::filesystem::path& ejecutable);

// Whether "uninstall.exe" beside the executable is a regular file (links followed).
bool es_copia_instalada(const std::filesystem::path& ejecutable);

// Hidden or minimized.
bool esta_escondida(const Aplicacion& aplicacion);

// The idle gate of the update thread: the window is out of sight, and either nothing was
// printed in this run and 600 s have passed since the gate was made, or the last print ended
// 600 s ago and none is running.
struct CajaDesocupada {
    using Reloj = std::function<std::chrono::steady_clock::time_point()>;

    Aplicacion aplicacion;
    std::shared_ptr<Actividad> actividad;
    std::chrono::steady_clock::time_point creada;
    Reloj ahora = &std::chrono::steady_clock::now;

    bool operator()() const;
};

// Starts the installer once per process: re-reads and re-hashes it, then, unless an installer
// was already started, starts that same opened file (only standard input, output and error
// pass to it) with "/S" "/UPDATE" "/R" (and "/ARGS" "--escondida" when
// `escondida`) in `carpeta`, removes the tray icon, logs and asks the application to exit.
std::expected<void, std::string> iniciar_instalador(const Aplicacion& aplicacion,
                                                    const std::filesystem::path& instalador,
                                                    std::string_view sha256,
                                                    const std::filesystem::path& carpeta,
                                                    bool escondida);

// The update thread's install action: the installer in the update folder, with the window's
// state read now.
struct InstalarYa {
    Aplicacion aplicacion;
    std::filesystem::path carpeta;

    std::expected<void, std::string> operator()(const std::filesystem::path& instalador,
                                                const std::string& sha256) const;
};

struct NadaPendiente {};
struct Iniciado {};
using ResultadoInstalacion = std::variant<NadaPendiente, Iniciado, std::string>;

// The page's "instalar": the pending installer, whatever attempts it already had.
ResultadoInstalacion instalar_pendiente(const Aplicacion& aplicacion,
                                        const DatosActualizacion& datos);

// The version waiting to be installed, for the page's "estado".
std::optional<std::string> version_pendiente(const DatosActualizacion& datos);

// Start-up: the installer a previous run left pending, started before any window opens when it
// has not been tried yet (`escondida` from the program's own arguments). True when it started:
// the application is then closing and the start-up ends there.
bool instalar_al_arrancar(const Aplicacion& aplicacion, const std::filesystem::path& carpeta,
                          std::string_view canal, bool instalado, bool escondida);

// The reply to a page message of type "actualizacion".
std::string atender_actualizacion(const nlohmann::json& pedido, const Aplicacion& aplicacion,
                                  const DatosActualizacion& datos);

}  // namespace impresora::actualizador
