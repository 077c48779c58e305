#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "caja/src/equipo/arranque.hpp"
#include "caja/src/equipo/equipo.hpp"
#include "caja/src/equipo/sistema.hpp"
#include "comun/error_del_sistema.hpp"

namespace caja::equipo {

namespace {

class Descriptor {
  public:
    explicit Descriptor(int numero) : numero_(numero) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { cerrar(); }
    int numero() const { return numero_; }
    bool valido() const { return numero_ >= 0; }
    void cerrar() {
        if (numero_ >= 0) {
            ::close(numero_);
            numero_ = -1;
        }
    }

  private:
    int numero_;
};

int abrir(const std::filesystem::path& ruta, int banderas, mode_t modo = 0) {
    int numero;
    do {
        numero = ::open(ruta.c_str(), banderas | O_CLOEXEC, modo);
    } while (numero < 0 && errno == EINTR);
    return numero;
}

std::expected<void, std::string> escribir_todo(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t escritos = ::write(descriptor, bytes.data(), bytes.size());
        if (escritos < 0 && errno == EINTR) {
            continue;
        }
        if (escritos < 0) {
            return std::unexpected(comun::texto_del_ultimo_error());
        }
        if (escritos == 0) {
            return std::unexpected(comun::texto_de_error_del_sistema(EIO));
        }
        bytes.remove_prefix(static_cast<std::size_t>(escritos));
    }
    return {};
}

}  // namespace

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

std::expected<void, std::string> reemplazar_archivo(const std::filesystem::path& ruta,
                                                    const std::filesystem::path& temporal,
                                                    std::string_view contenido) {
    Descriptor archivo(abrir(temporal, O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (!archivo.valido()) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    if (auto escrito = escribir_todo(archivo.numero(), contenido); !escrito) {
        return escrito;
    }
    if (::fsync(archivo.numero()) != 0) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    archivo.cerrar();
    if (::rename(temporal.c_str(), ruta.c_str()) != 0) {
        std::string error = comun::texto_del_ultimo_error();
        ::unlink(temporal.c_str());
        return std::unexpected(std::move(error));
    }
    // The new content is in place for every reader; flushing the folder only makes the rename
    // outlast a power cut, so its failure is not the save's.
    Descriptor carpeta(abrir(ruta.parent_path(), O_RDONLY | O_DIRECTORY));
    if (carpeta.valido()) {
        ::fsync(carpeta.numero());
    }
    return {};
}

bool archivo_en_uso(const std::filesystem::path& ruta) {
    struct stat datos {};
    if (::stat(ruta.c_str(), &datos) != 0) {
        return false;
    }
    // Opened for writing, as a folder cannot be; the lock is the one the browser profile's
    // owner takes, so failing to get it means another opener holds it.
    Descriptor archivo(abrir(ruta, O_WRONLY));
    if (!archivo.valido()) {
        return false;
    }
    if (::flock(archivo.numero(), LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK;
    }
    ::flock(archivo.numero(), LOCK_UN);
    return false;
}

}  // namespace caja::equipo
