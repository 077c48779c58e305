#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace caja::equipo {

// This process's identifier.
long identificador_del_proceso();

// Whether a process with this identifier runs now (one we may not signal runs too).
bool proceso_en_marcha(long identificador);

// Writes contenido to temporal (in ruta's folder), flushes it to the disk, then renames it over
// ruta, so a crash or power cut leaves the old file or the new one. A failed write, flush or
// rename removes temporal. Error: the system's text.
std::expected<void, std::string> reemplazar_archivo(const std::filesystem::path& ruta,
                                                    const std::filesystem::path& temporal,
                                                    std::string_view contenido);

}  // namespace caja::equipo
