#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "comun/descriptor.hpp"

namespace caja::marco {

// A lock file kept open, and whether this process holds its exclusive lock. The lock goes with
// the object.
class Cerrojo {
  public:
    Cerrojo(comun::Descriptor archivo, bool tomado)
        : archivo_(std::move(archivo)), tomado_(tomado) {}

    // False when another process held the lock at the time it was asked for.
    bool tomado() const { return tomado_; }

    // Lets the processes this one starts from now on inherit the lock file's descriptor, and so
    // hold the lock with it until they end: a lock taken with flock belongs to the open file,
    // which lasts until its last descriptor closes. Whoever starts a process that must not hold
    // it closes the inherited descriptors in the new process.
    std::expected<void, std::string> compartir_con_los_procesos_hijos();

  private:
    comun::Descriptor archivo_;
    bool tomado_;
};

// Opens the lock file at ruta (created 0600 when missing; anything there that is not a regular
// file, a link included, is refused without waiting on it) and takes its exclusive lock without
// waiting. A lock another process holds gives a Cerrojo that does not hold it; a file that
// cannot be opened, or a lock that fails for any other reason, is the error (the system's text).
std::expected<Cerrojo, std::string> tomar_cerrojo(const std::filesystem::path& ruta);

// Whether some process holds the lock of the file at ruta now. A file that is missing or cannot
// be opened holds no lock.
bool cerrojo_ocupado(const std::filesystem::path& ruta);

// Makes way for a lock file at ruta when what lies there is not a regular file: a FIFO, a link,
// a device or an empty folder is removed; a folder with contents is renamed to a free name beside
// it ("lockfile-apartado-1", "-2", ...), so that nothing in it is lost. Gives the path a folder
// was moved to, nothing when none was moved, or the system's text of a move that failed.
std::expected<std::optional<std::filesystem::path>, std::string> quitar_si_no_es_archivo(
    const std::filesystem::path& ruta);

}  // namespace caja::marco
