#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "comun/archivo.hpp"
#include "comun/descriptor.hpp"
#include "comun/error_del_sistema.hpp"

namespace comun {

namespace {

std::unexpected<std::string> error_del_sistema(int codigo) {
    return std::unexpected(texto_de_error_del_sistema(codigo));
}

// Reads what the descriptor gives, up to limite bytes; one more is an error.
std::expected<std::string, std::string> leer_hasta(int descriptor, std::size_t pista,
                                                   std::size_t limite) {
    std::string contenido;
    // The size is only a hint: the file may grow or shrink while it is read.
    contenido.resize(std::min(pista > 0 ? pista + 1 : 4096, limite + 1));
    std::size_t leidos = 0;
    for (;;) {
        if (leidos == contenido.size()) {
            if (leidos > limite) {
                return error_del_sistema(EFBIG);
            }
            contenido.resize(std::min(contenido.size() * 2, limite + 1));
        }
        const ssize_t n = ::read(descriptor, contenido.data() + leidos, contenido.size() - leidos);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return error_del_sistema(errno);
        }
        if (n == 0) {
            break;
        }
        leidos += static_cast<std::size_t>(n);
    }
    contenido.resize(leidos);
    return contenido;
}

}  // namespace

std::expected<std::string, std::string> leer_archivo(const std::filesystem::path& ruta,
                                                     Acceso acceso) {
    const Descriptor archivo =
        abrir_descriptor(ruta, O_RDONLY | (acceso == Acceso::Privado ? O_NOFOLLOW : 0));
    if (!archivo.valido()) {
        return error_del_sistema(errno);
    }
    struct stat datos {};
    if (::fstat(archivo.numero(), &datos) != 0) {
        return error_del_sistema(errno);
    }
    if (S_ISDIR(datos.st_mode)) {
        return error_del_sistema(EISDIR);
    }
    return leer_hasta(archivo.numero(), static_cast<std::size_t>(std::max<off_t>(datos.st_size, 0)),
                      std::numeric_limits<std::size_t>::max() - 1);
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
    if (::fstat(archivo.numero(), &datos) != 0) {
        return error_del_sistema(errno);
    }
    if (!S_ISREG(datos.st_mode)) {
        return error_del_sistema(EINVAL);
    }
    return leer_hasta(archivo.numero(), static_cast<std::size_t>(std::max<off_t>(datos.st_size, 0)),
                      limite);
}

}  // namespace comun
