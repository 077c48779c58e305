#pragma once

#include <expected>
#include <filesystem>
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

#ifdef _WIN32
// Every byte from an open file handle's position to its end, worded as leer_archivo words its
// errors.
std::expected<std::string, std::string> leer_de_la_manija(void* manija);
#endif

}  // namespace comun
