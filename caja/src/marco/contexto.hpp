#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caja/src/marco/llamada.hpp"

namespace caja::marco {

// An image of 8-bit red-green-blue-alpha pixels, in rows from top to bottom.
struct Icono {
    std::uint32_t ancho = 0;
    std::uint32_t alto = 0;
    std::vector<std::uint8_t> rgba;
};

// What the desktop layer takes of the application context.
struct Contexto {
    // Names the application to the desktop: its data folder, its single-instance guard, its
    // start-at-login entry.
    std::string identificador;
    // Whether a page may call a command: (command as the page gave it, label of the calling
    // window, where the call comes from). Checked before the command handler runs.
    std::function<bool(std::string_view comando, std::string_view etiqueta,
                       const OrigenDeLlamada& origen)>
        permiso;
    // The page store: the page under a path ("/index.html"), expanded from its stored form on
    // each request, or none.
    std::function<std::optional<std::string>(std::string_view ruta)> pagina;
    // The default window icon, when there is one; the tray uses it too.
    std::optional<Icono> icono;
};

// The application's own origin: its pages are served under this custom scheme.
inline constexpr std::string_view ESQUEMA_LOCAL = "vorbel";
inline constexpr std::string_view ORIGEN_LOCAL = "vorbel://localhost";

// The address of a page of the store: "vorbel://localhost" followed by the path.
std::string direccion_local(std::string_view ruta);

// Whether a document address belongs to the application's own origin.
bool es_direccion_local(std::string_view url);

}  // namespace caja::marco
