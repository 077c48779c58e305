#include "comun/carpetas.hpp"

#include <system_error>

namespace comun {

std::optional<std::filesystem::path> carpeta_xdg(std::optional<std::string_view> variable,
                                                 std::optional<std::string_view> home,
                                                 std::string_view bajo_home) {
    if (variable && variable->starts_with('/')) {
        return std::filesystem::path(*variable);
    }
    if (home && home->starts_with('/')) {
        return std::filesystem::path(*home) / bajo_home;
    }
    return std::nullopt;
}

BaseDeDatos elegir_base_de_datos(std::optional<std::string_view> localappdata,
                                 std::optional<std::string_view> xdg_data_home,
                                 std::optional<std::string_view> home,
                                 const std::filesystem::path& temporal) {
    if (localappdata && !localappdata->empty()) {
        return {.ruta = std::filesystem::path(*localappdata)};
    }
    if (auto xdg = carpeta_xdg(xdg_data_home, home, ".local/share")) {
        return {.ruta = *xdg};
    }
    return {.ruta = temporal, .compartida = true};
}

std::expected<std::filesystem::path, std::string> carpeta_de_datos_del_usuario(
    std::string_view nombre) {
    const BaseDeDatos base = base_de_datos_del_usuario();
    // A relative LOCALAPPDATA names a folder under the one the program started in: fixed now, the
    // data stays the same for whatever later runs elsewhere (the installer starts in the update
    // folder).
    std::error_code error;
    std::filesystem::path carpeta = std::filesystem::absolute(base.ruta / nombre, error);
    if (error) {
        carpeta = base.ruta / nombre;
    }
    if (base.compartida) {
        if (auto preparada = crear_carpeta_privada(carpeta); !preparada) {
            return std::unexpected(preparada.error());
        }
    }
    return carpeta;
}

}  // namespace comun
