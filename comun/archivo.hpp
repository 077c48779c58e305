#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace comun {

// The whole content of a file as bytes, or why it could not be read, worded as the system's
// message followed by " (os error {code})". A folder is not a file that can be read.
std::expected<std::string, std::string> leer_archivo(const std::filesystem::path& ruta);

}  // namespace comun
