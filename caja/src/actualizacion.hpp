#pragma once

// The shell's side of the updater: how the update module reaches the window, the tray and the
// exit, the pending installation at start-up, the update thread's parameters and the page's
// "actualizacion" messages.

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "caja/src/estados.hpp"
#include "caja/src/marco/aplicacion.hpp"
#include "impresora/src/actividad.hpp"
#include "impresora/src/actualizador/entrega.hpp"
#include "impresora/src/actualizador/hilo.hpp"
#include "impresora/src/config.hpp"

namespace caja {

// The application as the hand-over sees it. Tray and exit requests made off the main thread are
// posted to it; the window's state is queried there, so it is never asked on the main thread.
impresora::actualizador::Aplicacion aplicacion_para_actualizar(marco::Aplicacion& aplicacion);

// Step 11: the installation an earlier run left pending. True when its installer started: the
// start-up then ends with success and the program closes.
bool instalar_pendiente_al_arrancar(marco::Aplicacion& aplicacion,
                                    const std::filesystem::path& carpeta_de_datos, bool instalado,
                                    bool escondida);

// Step 19's parameters of the update thread, its idle gate made now.
impresora::actualizador::Actualizador actualizador_de_la_caja(
    marco::Aplicacion& aplicacion, const impresora::Config& config,
    const std::filesystem::path& carpeta_de_datos, std::shared_ptr<impresora::Actividad> actividad);

// The reply to a message of type "actualizacion" (on a worker thread).
std::string atender_actualizacion(const nlohmann::json& pedido, marco::Aplicacion& aplicacion,
                                  const DatosActualizacion& datos);

}  // namespace caja
