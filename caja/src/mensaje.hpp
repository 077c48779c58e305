#pragma once

// The page's messages: the shell answers its own types (window, greeting, change poll; device
// records and update actions by their own modules) and hands every other text to the printing
// agent unchanged.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "caja/src/estados.hpp"
#include "caja/src/marco/aplicacion.hpp"
#include "impresora/src/actividad.hpp"
#include "impresora/src/avisos.hpp"
#include "impresora/src/impresion.hpp"
#include "impresora/src/sala/sala.hpp"

namespace caja {

// What one page message is answered with: taken by the command when the message arrives, owned by
// the worker that answers it.
struct ContextoDelMensaje {
    std::shared_ptr<marco::Aplicacion> aplicacion;
    // The window "caja", when it exists.
    std::shared_ptr<marco::Ventana> ventana;
    std::string texto;
    DatosEquipo datos_equipo;
    DatosActualizacion datos_actualizacion;
    std::shared_ptr<impresora::Actividad> actividad;
    std::shared_ptr<impresora::Sala> sala;
    std::shared_ptr<impresora::Cambios> cambios;
};

// How a message's printer port is made: around the context's Actividad, so the page's prints
// mark the register busy like every other print.
using FabricaDeImpresion =
    std::function<std::shared_ptr<impresora::Impresion>(std::shared_ptr<impresora::Actividad>)>;

// The reply text for any message text; never fails. Blocks for as long as the message asks (a
// change poll waits up to 25 s; window queries wait for the main thread): never on the main
// thread.
std::string atender_mensaje(ContextoDelMensaje contexto);
std::string atender_mensaje(ContextoDelMensaje contexto, const FabricaDeImpresion& fabrica);

// The refusal of a message whose members are missing or of the wrong kind: no "mensaje".
std::string responder_pedido_invalido(const nlohmann::json& id);

// The reply's "zoom" member, made null when absent.
nlohmann::json& campo_zoom(nlohmann::json& respuesta);

// The long poll's "tipo".
inline constexpr std::string_view TIPO_ESPERAR_CAMBIOS = "esperar_cambios";

// The "tipo" of a message text when it is one JSON object whose "tipo" is a string (the last one
// when named twice); none for anything else. The text is scanned, not built into a tree, so a
// large print request costs one pass.
std::optional<std::string> tipo_del_mensaje(std::string_view texto);

// The change poll, with its clock and sleep given, so a test need not wait the whole 25 s.
struct RelojDeEspera {
    std::function<std::chrono::steady_clock::time_point()> ahora = &std::chrono::steady_clock::now;
    std::function<void(std::chrono::steady_clock::duration)> dormir =
        [](std::chrono::steady_clock::duration cuanto) { std::this_thread::sleep_for(cuanto); };
};
inline constexpr std::chrono::seconds ESPERA_MAXIMA_DE_CAMBIOS{25};
inline constexpr std::chrono::milliseconds PASO_DE_ESPERA_DE_CAMBIOS{250};

std::string atender_esperar_cambios(const nlohmann::json& pedido, const impresora::Cambios& cambios,
                                    const RelojDeEspera& reloj = {});

}  // namespace caja
