#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace caja::marco {

// One argument of a desktop entry's Exec line: always quoted, with the characters that the entry
// format reserves escaped, so a path with blanks, quotes, dollars or percent signs reaches the
// program unchanged.
std::string argumento_de_exec(std::string_view argumento);

// The XDG autostart entry that starts the executable with these arguments at login.
std::string entrada_de_arranque(std::string_view nombre, const std::filesystem::path& ejecutable,
                                const std::vector<std::string>& argumentos);

// Where the entry of an application lives: <configuration home>/autostart/<identifier>.desktop.
std::filesystem::path ruta_de_entrada_de_arranque(const std::filesystem::path& configuracion,
                                                  std::string_view identificador);

// Writes the entry whole: to a temporary file beside it that then replaces it. The error is the
// system's text, "{text} (os error {n})".
std::expected<void, std::string> escribir_entrada_de_arranque(const std::filesystem::path& ruta,
                                                              std::string_view contenido);

// The path of the running executable.
std::expected<std::filesystem::path, std::string> ruta_del_ejecutable();

}  // namespace caja::marco
