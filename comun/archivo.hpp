#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>

namespace comun {

// Who may reach a file the program keeps. Privado is for files that hold a credential: created
// readable and writable by this user only, and a symbolic link in the file's own place is
// refused rather than followed, so nobody can point the program's read or write elsewhere.
// Windows keeps these files in the user's own profile folder and ignores the difference.
enum class Acceso { Comun, Privado };

// The whole content of a file as bytes, or why it could not be read, worded as the system's
// message followed by " (os error {code})". A folder is not a file that can be read.
std::expected<std::string, std::string> leer_archivo(const std::filesystem::path& ruta,
                                                     Acceso acceso = Acceso::Comun);

// The same for a small file in a place others can write to: only a regular file is read, so a
// FIFO, a device or a link to one is refused at once instead of waiting for a writer or reading
// for ever, and a file longer than limite bytes is refused without being read to its end.
std::expected<std::string, std::string> leer_archivo_regular(const std::filesystem::path& ruta,
                                                             std::size_t limite);

#ifdef _WIN32
// Every byte from an open file handle's position to its end, worded as leer_archivo words its
// errors; more than limite bytes is an error.
std::expected<std::string, std::string> leer_de_la_manija(
    void* manija, std::size_t limite = std::numeric_limits<std::size_t>::max() - 1);
#endif

}  // namespace comun
