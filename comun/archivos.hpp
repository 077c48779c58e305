#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "comun/archivo.hpp"

namespace comun {

// Replaces ruta's content with contenido so that a crash or power cut leaves either the old file
// or the new one whole: contenido goes to temporal (created or truncated; it must lie in ruta's
// folder), is flushed to the disk, then renamed over ruta, and the folder is flushed so the
// rename itself lasts. A failed write or rename returns the system's error text
// ("{text} (os error {n})") and leaves temporal as it stands for the next write to replace.
// With Acceso::Privado the new file is this user's alone (a temporal left wider by someone or
// something else is narrowed before it is written) and a symbolic link at temporal is refused.
std::expected<void, std::string> escribir_reemplazando(const std::filesystem::path& ruta,
                                                       const std::filesystem::path& temporal,
                                                       std::string_view contenido,
                                                       Acceso acceso = Acceso::Comun);

// Writes contenido as the whole content of ruta (created, or emptied when it exists), without
// waiting for the disk. Error: the system's error text.
std::expected<void, std::string> escribir_archivo(const std::filesystem::path& ruta,
                                                  std::string_view contenido);

// Removes the file at ruta; a file that does not exist counts as removed. Error: the system's
// error text.
std::expected<void, std::string> quitar_archivo(const std::filesystem::path& ruta);

}  // namespace comun
