/*
 * Creates the mark with O_CREAT|O_EXCL, so the existence check and the creation are one step and
 * only one caller can get true for a path.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "caja/src/marca_de_arranque.hpp"
#include "comun/descriptor.hpp"
#include "comun/error_del_sistema.hpp"

namespace caja {

std::expected<bool, std::string> crear_marca_nueva(const std::filesystem::path& ruta) {
    comun::Descriptor marca = comun::abrir_descriptor(ruta, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!marca.valido()) {
        // An existing file is the expected case, not an error; any other open failure reports the
        // system's text.
        if (errno == EEXIST) {
            return false;
        }
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    if (auto escrita = comun::escribir_todo(marca.numero(), CONTENIDO_DE_LA_MARCA); !escrita) {
        return std::unexpected(escrita.error());
    }
    // The descriptor is taken out of the Descriptor so this close's result can be checked and
    // reported.
    if (::close(marca.soltar()) != 0) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    return true;
}

}  // namespace caja
