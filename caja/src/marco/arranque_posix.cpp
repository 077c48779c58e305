#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "caja/src/marco/arranque.hpp"
#include "comun/carpetas.hpp"
#include "comun/error_del_sistema.hpp"

namespace caja::marco {

namespace {

std::expected<void, std::string> escribir_todo(int descriptor, std::string_view contenido) {
    while (!contenido.empty()) {
        ssize_t escritos = ::write(descriptor, contenido.data(), contenido.size());
        if (escritos < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(comun::texto_de_error_del_sistema(errno));
        }
        contenido.remove_prefix(static_cast<size_t>(escritos));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> escribir_entrada_de_arranque(const std::filesystem::path& ruta,
                                                              std::string_view contenido) {
    if (auto creada = comun::crear_carpetas(ruta.parent_path()); !creada) {
        return creada;
    }
    std::filesystem::path temporal = ruta;
    temporal += fmt::format(".{}.tmp", ::getpid());
    int descriptor = ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return std::unexpected(comun::texto_de_error_del_sistema(errno));
    }
    auto escrito = escribir_todo(descriptor, contenido);
    if (escrito && ::fsync(descriptor) != 0) {
        escrito = std::unexpected(comun::texto_de_error_del_sistema(errno));
    }
    if (::close(descriptor) != 0 && escrito) {
        escrito = std::unexpected(comun::texto_de_error_del_sistema(errno));
    }
    if (escrito && ::rename(temporal.c_str(), ruta.c_str()) != 0) {
        escrito = std::unexpected(comun::texto_de_error_del_sistema(errno));
    }
    if (!escrito) {
        ::unlink(temporal.c_str());
    }
    return escrito;
}

std::expected<std::filesystem::path, std::string> ruta_del_ejecutable() {
    std::error_code error;
    std::filesystem::path ruta = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::unexpected(comun::texto_de_error_del_sistema(error.value()));
    }
    // An executable replaced while it runs (an update) reads as "(deleted)"; its path now holds
    // the new one.
    constexpr std::string_view BORRADO = " (deleted)";
    std::string texto = ruta.string();
    if (texto.ends_with(BORRADO)) {
        texto.resize(texto.size() - BORRADO.size());
        return std::filesystem::path(texto);
    }
    return ruta;
}

}  // namespace caja::marco
