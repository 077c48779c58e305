#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace caja::marco {

// The user's data home by the XDG rule (comun::carpeta_xdg): $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share when HOME is absolute; none when neither gives one.
std::optional<std::filesystem::path> carpeta_de_datos_del_usuario(
    std::optional<std::string_view> xdg_data_home, std::optional<std::string_view> home);

// The same for configuration: $XDG_CONFIG_HOME when absolute, else $HOME/.config.
std::optional<std::filesystem::path> carpeta_de_configuracion_del_usuario(
    std::optional<std::string_view> xdg_config_home, std::optional<std::string_view> home);

// The application-local data folder: the user's data home (from this process's environment, or
// the account's home folder when HOME is unset) joined with the identifier.
std::expected<std::filesystem::path, std::string> carpeta_local_de_datos(
    std::string_view identificador);

// This process's configuration home, the same way.
std::expected<std::filesystem::path, std::string> carpeta_de_configuracion();

}  // namespace caja::marco
