#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace impresora::actualizador {

// Files of the update folder.
inline constexpr std::string_view ARCHIVO_PENDIENTE = "pendiente.json";
inline constexpr std::string_view ARCHIVO_INTENTOS = "intentos.txt";

// More starts than this for one version and it is not tried again.
inline constexpr std::uint32_t MAXIMO_DE_INTENTOS = 3;

// "instalador-{version}.exe": where the installer of a verified version is kept.
std::filesystem::path ruta_del_instalador(const std::filesystem::path& carpeta,
                                          std::string_view version);

// An installer of a newer version, verified, waiting in the update folder.
struct Pendiente {
    std::string version;
    std::filesystem::path instalador;
    std::string sha256;
    std::filesystem::path carpeta_intentos;
    std::uint32_t intentos = 0;  // 0, 1 or 2
};

// How many times the installer of `version` has been started, as intentos.txt says; 0 for
// anything that is not "{version} {count}" (white space around it allowed).
std::uint32_t leer_intentos(const std::filesystem::path& carpeta_intentos,
                            std::string_view version);

// Writes "{version} {intento}" as the whole of intentos.txt, creating the folder first.
std::expected<void, std::string> anotar_intento(const std::filesystem::path& carpeta_intentos,
                                                std::string_view version, std::uint32_t intento);

// The pending installation: pendiente.json verifies over `canal`, names a version newer than
// this program's, started fewer than three times, whose installer file still has its hash.
std::optional<Pendiente> buscar_pendiente(const std::filesystem::path& carpeta,
                                          const std::filesystem::path& carpeta_intentos,
                                          std::string_view canal);

}  // namespace impresora::actualizador
