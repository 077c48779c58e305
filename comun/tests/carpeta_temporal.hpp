/*
 * Test helpers: a temporary folder with a random name that removes itself, and reading or writing
 * a whole file as raw bytes.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace comun::pruebas {

// A fresh empty folder for one test, removed with everything in it when the test ends.
class CarpetaTemporal {
  public:
    CarpetaTemporal() {
        std::random_device azar;
        for (int intento = 0; intento < 100; ++intento) {
            ruta_ = std::filesystem::temp_directory_path() /
                    ("vorbel-" + std::to_string(azar()) + std::to_string(azar()));
            // create_directory returns false when the name already exists, so a taken name just
            // draws two new random numbers; after 100 clashes the constructor throws.
            if (std::filesystem::create_directory(ruta_)) {
                return;
            }
        }
        throw std::runtime_error("no se pudo crear una carpeta temporal");
    }
    CarpetaTemporal(const CarpetaTemporal&) = delete;
    CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;
    ~CarpetaTemporal() {
        // Errors during removal are swallowed, so the destructor does not throw.
        std::error_code ignorado;
        std::filesystem::remove_all(ruta_, ignorado);
    }

    const std::filesystem::path& ruta() const { return ruta_; }
    std::filesystem::path operator/(const std::filesystem::path& nombre) const {
        return ruta_ / nombre;
    }

  private:
    std::filesystem::path ruta_;
};

inline std::string leer_todo(const std::filesystem::path& ruta) {
    std::ifstream archivo(ruta, std::ios::binary);
    // Reads up to end of file; a file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(archivo), {});
}

inline void escribir_todo(const std::filesystem::path& ruta, const std::string& contenido) {
    // Any old content is truncated; a failed write is not reported to the caller.
    std::ofstream archivo(ruta, std::ios::binary | std::ios::trunc);
    archivo << contenido;
}

}  // namespace comun::pruebas
