#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace comun {

// Creates the folder at ruta with every missing parent; a folder already there is fine. Error:
// the system's error text of the creation that failed ("{text} (os error {n})").
std::expected<void, std::string> crear_carpetas(const std::filesystem::path& ruta);

}  // namespace comun
