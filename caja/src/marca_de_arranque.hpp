#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace caja {

// The file whose presence says that start at login was already turned on (or tried) for this
// data folder, and what it holds.
inline constexpr std::string_view NOMBRE_DE_LA_MARCA = "arranque-windows-configurado";
inline constexpr std::string_view CONTENIDO_DE_LA_MARCA = "configurado\n";

// Creates the mark only when it does not exist yet: true when this call made it, false when it
// was already there. A write that fails leaves the file (maybe empty) and gives the error, so the
// next start does not try again. Errors: the system's text.
std::expected<bool, std::string> crear_marca_nueva(const std::filesystem::path& ruta);

}  // namespace caja
