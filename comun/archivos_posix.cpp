/*
 * Writes files on POSIX. escribir_en opens through abrir_para_escribir, writes the whole content
 * with escribir_todo and, for Espera::Disco, calls fsync. escribir_reemplazando builds on it: it
 * writes and flushes the temporary file, renames it over the target, then flushes the folder, so a
 * reader sees either the old content or the new. quitar_archivo treats a missing file as removed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "comun/archivos.hpp"
#include "comun/descriptor.hpp"
#include "comun/error_del_sistema.hpp"

namespace comun {

namespace {

std::expected<void, std::string> a_disco(int descriptor) {
    if (::fsync(descriptor) != 0) {
        return std::unexpected(texto_del_ultimo_error());
    }
    return {};
}

// Once the rename is done the new content is what every reader sees; flushing the folder only
// makes the rename survive a power cut, so its failure cannot undo anything and is not reported.
void carpeta_a_disco(const std::filesystem::path& ruta) {
    std::filesystem::path carpeta = ruta.parent_path();
    const Descriptor descriptor =
        abrir_descriptor(carpeta.empty() ? "." : carpeta, O_RDONLY | O_DIRECTORY);
    if (descriptor.valido()) {
        ::fsync(descriptor.numero());
    }
}

enum class Espera { Ninguna, Disco };

Descriptor abrir_para_escribir(const std::filesystem::path& ruta, Acceso acceso) {
    if (acceso == Acceso::Comun) {
        return abrir_descriptor(ruta, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // O_NOFOLLOW refuses a symbolic link at the path, and mode 0600 applies only when the file is
    // newly created.
    Descriptor descriptor = abrir_descriptor(ruta, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    // An existing file keeps its mode through O_CREAT: narrow it before anything is written.
    if (descriptor.valido() && ::fchmod(descriptor.numero(), 0600) != 0) {
        // errno is kept across cerrar so that the caller's texto_del_ultimo_error reports the
        // fchmod failure; the closed descriptor makes the caller treat the file as not opened.
        const int error = errno;
        descriptor.cerrar();
        errno = error;
    }
    return descriptor;
}

std::expected<void, std::string> escribir_en(const std::filesystem::path& ruta,
                                             std::string_view contenido, Espera espera,
                                             Acceso acceso) {
    const Descriptor descriptor = abrir_para_escribir(ruta, acceso);
    if (!descriptor.valido()) {
        return std::unexpected(texto_del_ultimo_error());
    }
    auto escrito = escribir_todo(descriptor.numero(), contenido);
    // Content is flushed only after a complete write; a failed write returns without fsync.
    if (!escrito || espera == Espera::Ninguna) {
        return escrito;
    }
    return a_disco(descriptor.numero());
}

}  // namespace

std::expected<void, std::string> escribir_archivo(const std::filesystem::path& ruta,
                                                  std::string_view contenido) {
    return escribir_en(ruta, contenido, Espera::Ninguna, Acceso::Comun);
}

std::expected<void, std::string> escribir_reemplazando(const std::filesystem::path& ruta,
                                                       const std::filesystem::path& temporal,
                                                       std::string_view contenido, Acceso acceso) {
    if (auto escrito = escribir_en(temporal, contenido, Espera::Disco, acceso); !escrito) {
        return escrito;
    }
    // rename replaces ruta in one step only within one filesystem, which is why temporal must sit
    // in ruta's folder; on failure temporal stays where it is.
    if (::rename(temporal.c_str(), ruta.c_str()) != 0) {
        return std::unexpected(texto_del_ultimo_error());
    }
    carpeta_a_disco(ruta);
    return {};
}

std::expected<void, std::string> quitar_archivo(const std::filesystem::path& ruta) {
    // ENOENT counts as success, because the file is already gone.
    if (::unlink(ruta.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(texto_del_ultimo_error());
    }
    return {};
}

}  // namespace comun
