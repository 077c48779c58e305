#pragma once

// The first steps of every start: the data folder, the log file and the panic hook, so that
// everything after them can be told in the log.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace caja {

// Past this size registro.log is moved aside to registro.anterior.log at the next start.
inline constexpr std::uintmax_t TAMANO_DE_ROTACION = 1'048'576;

// The register's data folder: "VorbelCaja" under the user's local data base. Offered to the
// agent's slot, read back from it (the slot keeps the first value it got) and created, for this
// user alone; a folder that cannot be created is left to the steps that use it. The error: with
// no home, the folder in the shared temporary folder belongs to someone else, and is not used.
std::expected<std::filesystem::path, std::string> preparar_carpeta_de_datos();

// Rotates registro.log when it has grown past TAMANO_DE_ROTACION, then installs it, opened for
// appending, as the log's file. A failure leaves the run without a log file; nothing is said.
void abrir_registro(const std::filesystem::path& carpeta);

// From now on a panic on any thread is logged before the earlier hook reports it.
void instalar_gancho_de_panico();

}  // namespace caja
