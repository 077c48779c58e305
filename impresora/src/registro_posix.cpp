/*
 * Supplies the POSIX side of the log writer's system calls: reading the local clock, writing a
 * whole line, closing the log file and opening it for appending.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "comun/descriptor.hpp"
#include "comun/error_del_sistema.hpp"
#include "impresora/src/registro_interno.hpp"

namespace impresora {

namespace detalle {

HoraLocal hora_local_del_sistema() {
    std::time_t ahora = std::time(nullptr);
    std::tm partes{};
    // localtime_r fills a local tm rather than a shared static one; when it fails, every field of
    // the reading stays zero.
    if (localtime_r(&ahora, &partes) == nullptr) {
        return {};
    }
    // tm counts years from 1900 and months from 0, so tm_mon 0 becomes mes 1.
    return HoraLocal{.anio = partes.tm_year + 1900,
                     .mes = partes.tm_mon + 1,
                     .dia = partes.tm_mday,
                     .hora = partes.tm_hour,
                     .minuto = partes.tm_min,
                     .segundo = partes.tm_sec};
}

// A line that cannot be written whole is dropped with its error: the log has nowhere to report.
void escribir_todo(int descriptor, std::string_view bytes) {
    (void)comun::escribir_todo(descriptor, bytes);
}

void cerrar_descriptor(int descriptor) {
    comun::Descriptor cerrado(descriptor);
}

std::expected<int, std::string> abrir_para_anexar(const std::filesystem::path& ruta) {
    int descriptor;
    do {
        // Retried while interrupted; O_APPEND sends every write to the file's end, and O_CLOEXEC
        // keeps the descriptor from programs this process starts.
        descriptor = ::open(ruta.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    return descriptor;
}

}  // namespace detalle

}  // namespace impresora
