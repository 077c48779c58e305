#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace impresora {

// The settings of config.json. Field order is also the order of the file's array form.
struct Config {
    std::uint16_t puerto = 17321;       // read and validated only
    std::vector<std::string> origenes;  // read and validated only
    bool actualizarSolo = true;
    std::string urlActualizaciones;     // base address of the update files
    std::vector<std::string> destinos;  // extra hosts the store relay accepts

    bool operator==(const Config&) const = default;
};

// The origin of the point of sale's address followed by "/descargas".
std::string direccion_de_actualizaciones(std::string_view direccion_del_punto_de_venta);

// The same for the point of sale built in (the build setting VORBEL_CAJA_URL).
std::string direccion_de_actualizaciones_de_fabrica();

// The record used when config.json is missing, unreadable or invalid.
Config config_de_fabrica();

// Reads config.json from the data folder `carpeta`. Never fails: a file that cannot be read (or
// is not UTF-8) silently gives the factory record; one that is not JSON or does not fit the
// record gives it too, with one ERROR line; success logs one INFO line.
Config leer_config(const std::filesystem::path& carpeta);

}  // namespace impresora
