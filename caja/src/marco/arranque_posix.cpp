/*
 * Provides the POSIX side of start at login: it writes the entry through a sibling temporary file
 * and reads the running executable's path from /proc/self/exe.
 */
#include <system_error>

#include "caja/src/marco/arranque.hpp"
#include "comun/archivos.hpp"
#include "comun/carpetas.hpp"
#include "comun/error_del_sistema.hpp"

namespace caja::marco {

std::expected<void, std::string> escribir_entrada_de_arranque(const std::filesystem::path& ruta,
                                                              std::string_view contenido) {
    // The autostart folder may not exist before the first entry; if it cannot be made, that error
    // is returned unchanged.
    if (auto creada = comun::crear_carpetas(ruta.parent_path()); !creada) {
        return creada;
    }
    std::filesystem::path temporal = ruta;
    // The temporary file is the entry's path plus ".tmp", so it sits beside the entry it replaces.
    temporal += ".tmp";
    return comun::escribir_reemplazando(ruta, temporal, contenido);
}

std::expected<std::filesystem::path, std::string> ruta_del_ejecutable() {
    std::error_code error;
    std::filesystem::path ruta = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::unexpected(comun::texto_de_error_del_sistema(error.value()));
    }
    // An executable replaced while it runs (an update) reads as "(deleted)"; its path now holds
    // the new one.
    constexpr std::string_view BORRADO = " (deleted)";
    std::string texto = ruta.string();
    // Example: `/opt/caja/caja (deleted)` is cut back to `/opt/caja/caja`.
    if (texto.ends_with(BORRADO)) {
        texto.resize(texto.size() - BORRADO.size());
        return std::filesystem::path(texto);
    }
    return ruta;
}

}  // namespace caja::marco
