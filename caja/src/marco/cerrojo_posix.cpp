#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "caja/src/marco/cerrojo.hpp"
#include "comun/error_del_sistema.hpp"

namespace caja::marco {

std::expected<Cerrojo, std::string> tomar_cerrojo(const std::filesystem::path& ruta) {
    comun::Descriptor archivo = comun::abrir_descriptor(ruta, O_RDWR | O_CREAT, 0600);
    if (!archivo.valido()) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    int resultado;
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

}  // namespace caja::marco
