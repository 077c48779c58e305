#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace comun::pruebas {

// A fresh empty folder for one test, removed with everything in it when the test ends.
class CarpetaTemporal {
  public:
    CarpetaTemporal() {
        std::string plantilla = (std::filesystem::temp_directory_path() / "vorbel-XXXXXX").string();
        if (mkdtemp(plantilla.data()) == nullptr) {
            throw std::runtime_error("mkdtemp");
        }
        ruta_ = plantilla;
    }
    CarpetaTemporal(const CarpetaTemporal&) = delete;
    CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;
    ~CarpetaTemporal() {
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
    return std::string(std::istreambuf_iterator<char>(archivo), {});
}

inline void escribir_todo(const std::filesystem::path& ruta, const std::string& contenido) {
    std::ofstream archivo(ruta, std::ios::binary | std::ios::trunc);
    archivo << contenido;
}

}  // namespace comun::pruebas
