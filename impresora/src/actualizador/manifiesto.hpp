#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "comun/cripto.hpp"

namespace impresora::actualizador {

// The update channel: the first line of every signed manifest, so a signature made for another
// program or channel never passes here. 28 ASCII characters.
inline constexpr std::string_view CANAL_DE_ACTUALIZACIONES = "vorbel-caja.canal.estable.v1";

// The version this program is: the project's, from the build (CMakeLists.txt).
inline constexpr std::string_view VERSION_DEL_PROGRAMA = VORBEL_VERSION;

// What a verified update manifest says: the version the installer installs, the installer's
// SHA-256 (64 lower-case hexadecimal digits) and the Ed25519 signature in base64.
struct Manifiesto {
    std::string version;
    std::string sha256;
    std::string firma;

    bool operator==(const Manifiesto&) const = default;
};

// major.minor.patch, compared in that order.
struct Version {
    std::uint32_t mayor = 0;
    std::uint32_t menor = 0;
    std::uint32_t parche = 0;

    auto operator<=>(const Version&) const = default;
};

// Three dot-separated decimal numbers of ASCII digits, each fitting 32 bits; none otherwise.
std::optional<Version> leer_version(std::string_view texto);

// Whether `candidata` is a version strictly above `actual` (a text that is not a version never
// is).
bool es_mas_nueva(std::string_view candidata, const Version& actual);

// Checks a manifest text against the program's built-in keys: its shape, its signature over
// "{canal}\n{version}\n{sha256}\n", then the form of its version and hash. Error: the Spanish
// text for the first check that fails.
std::expected<Manifiesto, std::string> verificar_manifiesto(std::string_view texto,
                                                            std::string_view canal);

// The same against the given keys (standard base64 of 32-byte Ed25519 public keys), tried in
// order.
std::expected<Manifiesto, std::string> verificar_manifiesto(
    std::string_view texto, std::string_view canal, std::span<const std::string_view> llaves);

using comun::sha256_en_hex;

}  // namespace impresora::actualizador
