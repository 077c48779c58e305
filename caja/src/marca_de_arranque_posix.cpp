#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "caja/src/marca_de_arranque.hpp"
#include "comun/error_del_sistema.hpp"

namespace caja {

std::expected<bool, std::string> crear_marca_nueva(const std::filesystem::path& ruta) {
    int descriptor = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        if (errno == EEXIST) {
            return false;
        }
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    std::string_view resto = CONTENIDO_DE_LA_MARCA;
    std::expected<bool, std::string> resultado = true;
    while (!resto.empty()) {
        ssize_t escritos = ::write(descriptor, resto.data(), resto.size());
        if (escritos < 0 && errno == EINTR) {
            continue;
        }
        if (escritos <= 0) {
            resultado = std::unexpected(comun::texto_del_ultimo_error());
            break;
        }
        resto.remove_prefix(static_cast<std::size_t>(escritos));
    }
    if (::close(descriptor) != 0 && resultado) {
        resultado = std::unexpected(comun::texto_del_ultimo_error());
    }
    return resultado;
}

}  // namespace caja
