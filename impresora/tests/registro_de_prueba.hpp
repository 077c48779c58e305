#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/registro.hpp"

namespace impresora::pruebas {

inline HoraLocal hora_fija_del_registro() {
    return {.anio = 2025, .mes = 1, .dia = 2, .hora = 3, .minuto = 4, .segundo = 5};
}

// The process's log goes to a fresh file, with the clock fixed at 2025-01-02 03:04:05, for as
// long as this lives; afterwards logging goes back to dropping lines.
class RegistroDePrueba {
  public:
    static constexpr std::string_view PREFIJO = "[2025-01-02 03:04:05] ";

    RegistroDePrueba() {
        fijar_reloj_de_registro(hora_fija_del_registro);
        auto archivo = ArchivoDeRegistro::abrir_para_anexar(ruta());
        if (!archivo) {
            throw std::runtime_error(archivo.error());
        }
        instalar_archivo_de_registro(std::move(*archivo));
    }
    RegistroDePrueba(const RegistroDePrueba&) = delete;
    RegistroDePrueba& operator=(const RegistroDePrueba&) = delete;
    ~RegistroDePrueba() {
        instalar_archivo_de_registro(std::nullopt);
        fijar_reloj_de_registro(nullptr);
    }

    std::filesystem::path ruta() const { return carpeta_ / "registro.log"; }
    std::string contenido() const { return comun::pruebas::leer_todo(ruta()); }

  private:
    comun::pruebas::CarpetaTemporal carpeta_;
};

}  // namespace impresora::pruebas
