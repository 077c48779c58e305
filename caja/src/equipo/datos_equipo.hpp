#pragma once

#include <filesystem>

#include "comun/url/url.hpp"

namespace caja::equipo {

// What the page's device-record messages work on, fixed at start-up: the browser data folder
// (profile and equipo.json) and the point of sale's address, whose origin keys the record.
struct DatosEquipo {
    std::filesystem::path carpeta_webview;
    comun::Url url_caja;
};

}  // namespace caja::equipo
