#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <filesystem>
#include <string>

namespace caja::marco::gtk {

// The folder of the page bridge's web extension: beside the running executable, as the build
// leaves it there (no install step). Missing, the pages would have no bridge: an error names it.
std::expected<std::filesystem::path, std::string> carpeta_de_la_extension_web();

// Has every web process of this context load the extensions of that folder.
void cargar_extension_web(WebKitWebContext* contexto_web, const std::filesystem::path& carpeta);

}  // namespace caja::marco::gtk
