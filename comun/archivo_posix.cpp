/*
 * Reads whole files on POSIX. Each reader opens a descriptor, checks with fstat what was actually
 * opened, then hands it to leer_todo, and turns any errno into the system's error text.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "comun/archivo.hpp"
#include "comun/descriptor.hpp"
#include "comun/error_del_sistema.hpp"

namespace comun {

namespace {

std::unexpected<std::string> error_del_sistema(int codigo) {
    return std::unexpected(texto_de_error_del_sistema(codigo));
}

}  // namespace

std::expected<std::string, std::string> leer_archivo(const std::filesystem::path& ruta,
                                                     Acceso acceso) {
    // With Privado, O_NOFOLLOW makes the open fail when the last path component is a symbolic
    // link.
    const Descriptor archivo =
        abrir_descriptor(ruta, O_RDONLY | (acceso == Acceso::Privado ? O_NOFOLLOW : 0));
    if (!archivo.valido()) {
        return error_del_sistema(errno);
    }
    struct stat datos {};
    if (::fstat(archivo.numero(), &datos) != 0) {
        return error_del_sistema(errno);
    }
    // A folder can be opened read-only on POSIX, so it is refused here with EISDIR instead of
    // failing later in the read.
    if (S_ISDIR(datos.st_mode)) {
        return error_del_sistema(EISDIR);
    }
    return leer_todo(archivo.numero());
}

std::expected<std::string, std::string> leer_archivo_regular(const std::filesystem::path& ruta,
                                                             std::size_t limite) {
    // Looked at before it is opened: opening some devices already does something.
    struct stat datos {};
    if (::stat(ruta.c_str(), &datos) != 0) {
        return error_del_sistema(errno);
    }
    if (!S_ISREG(datos.st_mode)) {
        return error_del_sistema(S_ISDIR(datos.st_mode) ? EISDIR : EINVAL);
    }
    // Without blocking, should it have been swapped for a FIFO since.
    const Descriptor archivo = abrir_descriptor(ruta, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!archivo.valido()) {
        return error_del_sistema(errno);
    }
    // The path could have been replaced between stat and open; only this check on the open
    // descriptor describes what will actually be read.
    if (::fstat(archivo.numero(), &datos) != 0) {
        return error_del_sistema(errno);
    }
    if (!S_ISREG(datos.st_mode)) {
        return error_del_sistema(EINVAL);
    }
    return leer_todo(archivo.numero(), limite);
}

}  // namespace comun
