#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace impresora::actualizador {

// Starts `programa` with `argumentos` in the folder `carpeta`, with this process's environment
// and standard handles, and lets it run on its own (it is not waited for). The downloaded file
// is first made executable for its owner where the system asks for that. Error: the system's
// error text.
std::expected<void, std::string> arrancar_programa(const std::filesystem::path& programa,
                                                   const std::vector<std::string>& argumentos,
                                                   const std::filesystem::path& carpeta);

// The running executable's own path, or none when the system does not tell.
std::optional<std::filesystem::path> ruta_del_ejecutable();

}  // namespace impresora::actualizador
