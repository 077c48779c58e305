/*
 * Finds this process's data and configuration folders. The XDG variable and HOME come from the
 * environment, and HOME falls back to the account's password-database entry when it is not
 * absolute. comun::carpeta_xdg then chooses between them. The two *_del_usuario functions depend
 * only on their arguments, while the two process-level ones gather those arguments first and turn
 * a missing result into an error text.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "caja/src/marco/carpetas.hpp"
#include "comun/carpetas.hpp"

namespace caja::marco {

namespace {

// An unset variable gives none, and a set one gives its value as it is, even when empty.
std::optional<std::string_view> entorno(const char* nombre) {
    const char* valor = std::getenv(nombre);
    if (valor == nullptr) {
        return std::nullopt;
    }
    return std::string_view(valor);
}

// HOME when it is absolute, or the home folder of the account the process runs as.
std::optional<std::string> home_del_proceso() {
    if (auto home = entorno("HOME"); home && home->starts_with('/')) {
        return std::string(*home);
    }
    // Has room for the entry's strings in 16384 bytes. A failing lookup, a missing entry or an
    // empty home folder all give none; there is no retry with a larger buffer.
    std::vector<char> memoria(16384);
    passwd cuenta{};
    passwd* encontrada = nullptr;
    if (getpwuid_r(getuid(), &cuenta, memoria.data(), memoria.size(), &encontrada) != 0 ||
        encontrada == nullptr || encontrada->pw_dir == nullptr || encontrada->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    return std::string(encontrada->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> carpeta_de_datos_del_usuario(
    std::optional<std::string_view> xdg_data_home, std::optional<std::string_view> home) {
    return comun::carpeta_xdg(xdg_data_home, home, ".local/share");
}

std::optional<std::filesystem::path> carpeta_de_configuracion_del_usuario(
    std::optional<std::string_view> xdg_config_home, std::optional<std::string_view> home) {
    return comun::carpeta_xdg(xdg_config_home, home, ".config");
}

std::expected<std::filesystem::path, std::string> carpeta_local_de_datos(
    std::string_view identificador) {
    std::optional<std::string> home = home_del_proceso();
    // The variable still wins over home whenever it is absolute, even when home came from the
    // account entry.
    auto datos = carpeta_de_datos_del_usuario(entorno("XDG_DATA_HOME"), home);
    if (!datos) {
        return std::unexpected(std::string("could not determine the user's data folder"));
    }
    return *datos / identificador;
}

std::expected<std::filesystem::path, std::string> carpeta_de_configuracion() {
    std::optional<std::string> home = home_del_proceso();
    auto configuracion = carpeta_de_configuracion_del_usuario(entorno("XDG_CONFIG_HOME"), home);
    if (!configuracion) {
        return std::unexpected(std::string("could not determine the user's configuration folder"));
    }
    return *configuracion;
}

}  // namespace caja::marco
