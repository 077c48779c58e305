#pragma once

// Test helpers for what POSIX keeps per process or per file: environment variables and modes.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace comun::pruebas {

// Sets an environment variable (or removes it, with nullptr) for one test and puts it back
// afterwards.
class VariableDeEntorno {
  public:
    VariableDeEntorno(const char* nombre, const char* valor) : nombre_(nombre) {
        if (const char* antes = std::getenv(nombre)) {
            antes_ = antes;
        }
        poner(valor);
    }
    VariableDeEntorno(const VariableDeEntorno&) = delete;
    VariableDeEntorno& operator=(const VariableDeEntorno&) = delete;
    ~VariableDeEntorno() { poner(antes_ ? antes_->c_str() : nullptr); }

  private:
    void poner(const char* valor) {
        if (valor == nullptr) {
            ::unsetenv(nombre_);
        } else {
            ::setenv(nombre_, valor, 1);
        }
    }
    const char* nombre_;
    std::optional<std::string> antes_;
};

// The permission bits of what lies at ruta (a link itself, not what it points to); 0 when
// nothing does.
inline unsigned modo_de(const std::filesystem::path& ruta) {
    struct stat datos {};
    return ::lstat(ruta.c_str(), &datos) == 0 ? datos.st_mode & 07777 : 0;
}

// A user id nobody on the test machine has: "someone else" (the tests run as root, who may give
// a file away or become this user).
inline constexpr unsigned kOtroUsuario = 4242;

}  // namespace comun::pruebas
