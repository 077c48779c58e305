#pragma once

// The shared states the start-up registers with the application, besides the agent's own (Sala,
// Cambios, Actividad). Handlers fetch them by type from the registry.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "comun/url/url.hpp"

namespace caja {

// The update channel: the same text goes to the update thread and into every signed manifest,
// so a manifest made for another product or channel is never taken for ours.
inline constexpr std::string_view CANAL_DE_ACTUALIZACION = "vorbel-caja.canal.estable.v1";
static_assert(CANAL_DE_ACTUALIZACION.size() == 28);

// Where the browser keeps its profile and the device records, and the point of sale's address.
struct DatosEquipo {
    std::filesystem::path carpeta_webview;
    comun::Url url_caja;
};

// What the page's update actions need.
struct DatosActualizacion {
    std::filesystem::path carpeta;
    std::string_view canal = CANAL_DE_ACTUALIZACION;
    // Automatic updates on, and this copy was put in place by the installer.
    bool instalado = false;
};

// Whether the window has been hidden to the tray at least once in this run.
struct PrimerOcultamiento {
    std::atomic<bool> ocurrido{false};
};

// How many page loads have started in the window "caja"; the page's load number.
struct CargasDeLaCaja {
    std::atomic<std::uint64_t> contador{0};
};

}  // namespace caja
