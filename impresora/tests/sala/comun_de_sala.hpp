#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "comun/hosts.hpp"
#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/sala/sala.hpp"

namespace impresora::pruebas {

// The built-in production hosts, whatever point of sale the build is for.
inline Destino destino_de_prueba(std::string impresora = "Caja 1") {
    return Destino{.api = "https://" + std::string(comun::hosts::HOST_API),
                   .sala = "wss://" + std::string(comun::hosts::HOST_SALA),
                   .impresora = std::move(impresora),
                   .ancho = 48};
}

// A random source that hands out the given bytes, or fails.
inline FuenteDeAzar azar_fijo(std::string bytes) {
    return [bytes](std::size_t cantidad) -> std::expected<std::string, std::string> {
        return bytes.substr(0, cantidad);
    };
}

// A Sala whose sala.json lies in a fresh folder, with one extra host allowed.
class SalaDePrueba {
  public:
    explicit SalaDePrueba(Guardado guardado = {})
        : sala(std::make_unique<Sala>(carpeta / "sala.json",
                                      std::vector<std::string>{"tienda.example.org"},
                                      std::move(guardado))) {}

    std::filesystem::path ruta() const { return sala->ruta; }
    std::string archivo() const { return comun::pruebas::leer_todo(ruta()); }
    EstadoSala estado() { return *sala->emparejamiento.bloquear(); }

    comun::pruebas::CarpetaTemporal carpeta;
    std::unique_ptr<Sala> sala;
};

}  // namespace impresora::pruebas
