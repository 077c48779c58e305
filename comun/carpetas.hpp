#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace comun {

// Creates the folder at ruta with every missing parent; a folder already there is fine. Folders
// it makes are this user's alone (0700 on POSIX): they hold the program's data. Error: the
// system's error text of the creation that failed ("{text} (os error {n})").
std::expected<void, std::string> crear_carpetas(const std::filesystem::path& ruta);

// Makes ruta a folder only this user can enter, in a folder other users share (the temporary
// folder): created 0700 when missing; one already there must be a real folder (not a symbolic
// link) owned by this user, and is narrowed to 0700. Otherwise it is refused, with a Spanish
// text that names it: its fixed name would let its owner read or replace our files.
std::expected<void, std::string> crear_carpeta_privada(const std::filesystem::path& ruta);

// The XDG rule for a base folder: the variable's value when it is an absolute path, else
// HOME joined with bajo_home when HOME is absolute; none otherwise. A relative value would put
// the data wherever the program happened to start.
std::optional<std::filesystem::path> carpeta_xdg(std::optional<std::string_view> variable,
                                                 std::optional<std::string_view> home,
                                                 std::string_view bajo_home);

// The folder under which the program's per-user data folders lie.
struct BaseDeDatos {
    std::filesystem::path ruta;
    bool compartida = false;  // the temporary folder, which other users may share

    bool operator==(const BaseDeDatos&) const = default;
};

// The rule, from the values it reads: LOCALAPPDATA when set and non-empty (as on Windows), else
// the XDG data home ($XDG_DATA_HOME, else $HOME/.local/share), which outlives a reboot; the
// temporary folder only when none of them gives a folder.
BaseDeDatos elegir_base_de_datos(std::optional<std::string_view> localappdata,
                                 std::optional<std::string_view> xdg_data_home,
                                 std::optional<std::string_view> home,
                                 const std::filesystem::path& temporal);

// The same from this process's environment (on Windows: LOCALAPPDATA, else the temporary folder).
BaseDeDatos base_de_datos_del_usuario();

// The data folder called nombre under that base, made absolute from the current folder when the
// base is relative. Under a shared base it is prepared at once
// with crear_carpeta_privada, and its refusal is the error: a folder refused is never used.
// Elsewhere the folder is only named; its creator makes it with crear_carpetas.
std::expected<std::filesystem::path, std::string> carpeta_de_datos_del_usuario(
    std::string_view nombre);

}  // namespace comun
