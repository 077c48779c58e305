/*
 * Takes and tests exclusive flock locks on a lock file, and clears the way for one when something
 * else occupies its path. tomar_cerrojo opens the file, checks its type and tries the lock once.
 * cerrojo_ocupado is built on it, so testing a free lock briefly takes it. quitar_si_no_es_archivo
 * removes or renames the occupant, so that a later open can create the file.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "caja/src/marco/cerrojo.hpp"
#include "comun/error_del_sistema.hpp"

namespace caja::marco {

std::expected<Cerrojo, std::string> tomar_cerrojo(const std::filesystem::path& ruta) {
    // O_NOFOLLOW makes a link at ruta fail the open. O_NONBLOCK keeps a FIFO there from stalling
    // the open while it waits for a writer.
    comun::Descriptor archivo =
        comun::abrir_descriptor(ruta, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (!archivo.valido()) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    struct stat datos {};
    if (::fstat(archivo.numero(), &datos) != 0) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    // A folder, FIFO or device that did open is refused with EINVAL's text, so only regular files
    // carry the lock.
    if (!S_ISREG(datos.st_mode)) {
        return std::unexpected(comun::texto_de_error_del_sistema(EINVAL));
    }
    int resultado;
    // A signal that interrupts flock makes it try again; any other failure leaves errno for the
    // checks below.
    do {
        resultado = ::flock(archivo.numero(), LOCK_EX | LOCK_NB);
    } while (resultado != 0 && errno == EINTR);
    if (resultado == 0) {
        return Cerrojo(std::move(archivo), true);
    }
    if (errno == EWOULDBLOCK) {
        return Cerrojo(std::move(archivo), false);
    }
    return std::unexpected(comun::texto_del_ultimo_error());
}

std::expected<void, std::string> Cerrojo::compartir_con_los_procesos_hijos() {
    const int banderas = ::fcntl(archivo_.numero(), F_GETFD);
    if (banderas < 0 || ::fcntl(archivo_.numero(), F_SETFD, banderas & ~FD_CLOEXEC) != 0) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    return {};
}

bool cerrojo_ocupado(const std::filesystem::path& ruta) {
    // A free lock is taken here and let go when cerrojo leaves scope. A file that cannot be opened
    // counts as not held.
    auto cerrojo = tomar_cerrojo(ruta);
    return cerrojo && !cerrojo->tomado();
}

namespace {

// How many names beside the lock file a folder with contents may try before its move fails.
constexpr int NOMBRES_PARA_APARTAR = 1000;

// Renames the folder at ruta to the first of its free "-apartado-N" names, never over something.
std::expected<std::optional<std::filesystem::path>, std::string> apartar_carpeta(
    const std::filesystem::path& ruta) {
    for (int numero = 1; numero <= NOMBRES_PARA_APARTAR; ++numero) {
        std::filesystem::path destino = ruta;
        destino += "-apartado-" + std::to_string(numero);
        // RENAME_NOREPLACE makes a taken name fail with EEXIST, which moves on to the next number.
        // Any other failure ends the search, and 1000 taken names give EEXIST's text.
        if (::renameat2(AT_FDCWD, ruta.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0) {
            return destino;
        }
        if (errno != EEXIST) {
            return std::unexpected(comun::texto_del_ultimo_error());
        }
    }
    return std::unexpected(comun::texto_de_error_del_sistema(EEXIST));
}

}  // namespace

std::expected<std::optional<std::filesystem::path>, std::string> quitar_si_no_es_archivo(
    const std::filesystem::path& ruta) {
    struct stat datos {};
    // Nothing is done for a path that cannot be examined (a missing one included) or that already
    // holds a regular file.
    if (::lstat(ruta.c_str(), &datos) != 0 || S_ISREG(datos.st_mode)) {
        return std::nullopt;
    }
    if (!S_ISDIR(datos.st_mode)) {
        ::unlink(ruta.c_str());
        return std::nullopt;
    }
    if (::rmdir(ruta.c_str()) == 0) {
        return std::nullopt;
    }
    return apartar_carpeta(ruta);
}

}  // namespace caja::marco
