#pragma once

#include <expected>
#include <filesystem>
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

  private:
    comun::Descriptor archivo_;
    bool tomado_;
};

// Opens the lock file at ruta (created 0600 when missing) and takes its exclusive lock without
// waiting. A lock another process holds gives a Cerrojo that does not hold it; a file that
// cannot be opened, or a lock that fails for any other reason, is the error (the system's text).
std::expected<Cerrojo, std::string> tomar_cerrojo(const std::filesystem::path& ruta);

}  // namespace caja::marco
