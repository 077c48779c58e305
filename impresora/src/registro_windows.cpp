/*
 * Supplies the Windows side of the same log operations, through GetLocalTime and the C runtime's
 * descriptor calls.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "comun/error_del_sistema.hpp"
#include "impresora/src/registro_interno.hpp"

namespace impresora {

namespace detalle {

HoraLocal hora_local_del_sistema() {
    SYSTEMTIME ahora;
    GetLocalTime(&ahora);
    return HoraLocal{.anio = ahora.wYear,
                     .mes = ahora.wMonth,
                     .dia = ahora.wDay,
                     .hora = ahora.wHour,
                     .minuto = ahora.wMinute,
                     .segundo = ahora.wSecond};
}

void escribir_todo(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        // _write takes an unsigned count and returns an int, so each call asks for at most 1 GiB;
        // a 3 GiB string goes out in at least three writes.
        unsigned pedir = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
        int escritos = _write(descriptor, bytes.data(), pedir);
        if (escritos < 0 && errno == EINTR) {
            continue;
        }
        // A zero return or any error other than EINTR ends the loop, and the bytes not yet written
        // are dropped.
        if (escritos <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(escritos));
    }
}

void cerrar_descriptor(int descriptor) {
    if (descriptor >= 0) {
        _close(descriptor);
    }
}

// _O_NOINHERIT keeps the descriptor from child processes, and the permission flags apply only when
// the file is created.
std::expected<int, std::string> abrir_para_anexar(const std::filesystem::path& ruta) {
    // Binary mode: a line ends in a line feed alone, as on every platform.
    int descriptor =
        _wopen(ruta.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
    if (descriptor < 0) {
        return std::unexpected(comun::texto_de_error_del_sistema(static_cast<int>(GetLastError())));
    }
    return descriptor;
}

}  // namespace detalle

}  // namespace impresora
