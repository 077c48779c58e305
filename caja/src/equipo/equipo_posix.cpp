#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <limits>

#include "caja/src/equipo/arranque.hpp"
#include "caja/src/equipo/equipo.hpp"
#include "caja/src/equipo/sistema.hpp"
#include "comun/archivos.hpp"
#include "comun/descriptor.hpp"

namespace caja::equipo {

impresora::HoraLocal hora_local() {
    const std::time_t ahora = std::time(nullptr);
    std::tm partes{};
    if (::localtime_r(&ahora, &partes) == nullptr) {
        return {};
    }
    return impresora::HoraLocal{.anio = partes.tm_year + 1900,
                                .mes = partes.tm_mon + 1,
                                .dia = partes.tm_mday,
                                .hora = partes.tm_hour,
                                .minuto = partes.tm_min,
                                .segundo = partes.tm_sec};
}

long identificador_del_proceso() {
    return static_cast<long>(::getpid());
}

bool proceso_en_marcha(long identificador) {
    if (identificador <= 0 || identificador > std::numeric_limits<pid_t>::max()) {
        return false;
    }
    return ::kill(static_cast<pid_t>(identificador), 0) == 0 || errno != ESRCH;
}

std::expected<void, std::string> reemplazar_archivo(const std::filesystem::path& ruta,
                                                    const std::filesystem::path& temporal,
                                                    std::string_view contenido) {
    auto reemplazado = comun::escribir_reemplazando(ruta, temporal, contenido);
    if (!reemplazado) {
        // Every save has a temporary name of its own: one left behind would never be reused.
        (void)comun::quitar_archivo(temporal);
    }
    return reemplazado;
}

bool archivo_en_uso(const std::filesystem::path& ruta) {
    struct stat datos {};
    if (::stat(ruta.c_str(), &datos) != 0 || !S_ISREG(datos.st_mode)) {
        return false;
    }
    // Opened for writing, as a folder cannot be, and without waiting should it have become a
    // FIFO since; the lock is the one the browser profile's owner takes, so failing to get it
    // means another opener holds it.
    const comun::Descriptor archivo =
        comun::abrir_descriptor(ruta, O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (!archivo.valido() || ::fstat(archivo.numero(), &datos) != 0 || !S_ISREG(datos.st_mode)) {
        return false;
    }
    if (::flock(archivo.numero(), LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK;
    }
    ::flock(archivo.numero(), LOCK_UN);
    return false;
}

}  // namespace caja::equipo
