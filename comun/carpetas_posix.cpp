#include <system_error>

#include "comun/carpetas.hpp"
#include "comun/error_del_sistema.hpp"

namespace comun {

std::expected<void, std::string> crear_carpetas(const std::filesystem::path& ruta) {
    // Here the library reports the errno of mkdir, which is the system's own error.
    std::error_code error;
    std::filesystem::create_directories(ruta, error);
    if (error) {
        return std::unexpected(texto_de_error_del_sistema(error.value()));
    }
    return {};
}

}  // namespace comun
