/*
 * POSIX side of the folder helpers. It makes data folders with mode 0700, checks a folder that
 * already exists in a shared place before reusing it, and reads LOCALAPPDATA, XDG_DATA_HOME and
 * HOME to choose the base folder. crear_carpetas walks the path one component at a time and hands
 * each prefix to crear_una. crear_carpeta_privada looks at the final name with lstat, so a link
 * there is refused rather than followed.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "comun/carpetas.hpp"
#include "comun/error_del_sistema.hpp"
#include "comun/rutas.hpp"

namespace comun {

namespace {

constexpr mode_t kSoloElUsuario = 0700;

// An unset variable is none. A set but empty one comes back as an empty view, which the choosing
// rules then pass over.
std::optional<std::string_view> entorno(const char* nombre) {
    const char* valor = std::getenv(nombre);
    if (valor == nullptr) {
        return std::nullopt;
    }
    return std::string_view(valor);
}

// mkdir of one folder: made now, or already a folder (followed if a link: the caller's parents
// may be links, as /tmp is on some systems).
std::expected<void, std::string> crear_una(const std::filesystem::path& ruta) {
    // mkdir's mode is further narrowed by the process umask, so 0700 is the most any new folder
    // gets.
    if (::mkdir(ruta.c_str(), kSoloElUsuario) == 0) {
        return {};
    }
    // errno is saved here because the stat below may overwrite it.
    const int error = errno;
    struct stat datos {};
    // EEXIST alone does not prove a folder: a file or other non-folder by that name yields
    // ENOTDIR's text.
    if (error == EEXIST && ::stat(ruta.c_str(), &datos) == 0) {
        if (S_ISDIR(datos.st_mode)) {
            return {};
        }
        return std::unexpected(texto_de_error_del_sistema(ENOTDIR));
    }
    return std::unexpected(texto_de_error_del_sistema(error));
}

}  // namespace

std::expected<void, std::string> crear_carpetas(const std::filesystem::path& ruta) {
    std::filesystem::path parcial;
    // An absolute path yields "/" first, and a trailing slash yields an empty part; both are
    // joined but never made. For /home/a/b the loop makes /home, then /home/a, then /home/a/b, and
    // accepts each one that already exists.
    for (const std::filesystem::path& parte : ruta) {
        parcial /= parte;
        if (parte == "/" || parte.empty()) {
            continue;
        }
        if (auto creada = crear_una(parcial); !creada) {
            return creada;
        }
    }
    return {};
}

std::expected<void, std::string> crear_carpeta_privada(const std::filesystem::path& ruta) {
    if (::mkdir(ruta.c_str(), kSoloElUsuario) == 0) {
        return {};
    }
    // Any failure other than "already exists" ends here with errno's text.
    if (errno != EEXIST) {
        return std::unexpected(texto_del_ultimo_error());
    }
    struct stat datos {};
    // lstat rather than stat, so a symbolic link planted under this name is judged as a link and
    // refused, not followed to its target.
    if (::lstat(ruta.c_str(), &datos) != 0) {
        return std::unexpected(texto_del_ultimo_error());
    }
    if (!S_ISDIR(datos.st_mode)) {
        return std::unexpected(fmt::format("{} no es una carpeta", texto_de_ruta(ruta)));
    }
    if (datos.st_uid != ::geteuid()) {
        return std::unexpected(
            fmt::format("La carpeta {} es de otro usuario", texto_de_ruta(ruta)));
    }
    // 07777 keeps the permission bits plus setuid, setgid and sticky. chmod runs only when these
    // differ from exactly 0700, so a folder left at 0755 becomes 0700.
    if ((datos.st_mode & 07777) != kSoloElUsuario && ::chmod(ruta.c_str(), kSoloElUsuario) != 0) {
        return std::unexpected(texto_del_ultimo_error());
    }
    return {};
}

BaseDeDatos base_de_datos_del_usuario() {
    std::error_code error;
    // If the temporary folder cannot be found, /tmp is passed instead.
    std::filesystem::path temporal = std::filesystem::temp_directory_path(error);
    return elegir_base_de_datos(entorno("LOCALAPPDATA"), entorno("XDG_DATA_HOME"), entorno("HOME"),
                                error ? std::filesystem::path("/tmp") : temporal);
}

}  // namespace comun
