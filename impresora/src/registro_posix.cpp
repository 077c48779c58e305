#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "comun/error_del_sistema.hpp"
#include "impresora/src/registro_interno.hpp"

namespace impresora {

namespace {

// An environment variable that holds an absolute path; anything else counts as unset, so a
// stray relative value never puts the data in whatever folder the program started in.
std::optional<std::filesystem::path> ruta_absoluta_del_entorno(const char* nombre) {
    const char* valor = std::getenv(nombre);
    if (valor == nullptr || *valor == '\0') {
        return std::nullopt;
    }
    std::filesystem::path ruta(valor);
    if (!ruta.is_absolute()) {
        return std::nullopt;
    }
    return ruta;
}

std::filesystem::path carpeta_temporal() {
    std::error_code error;
    std::filesystem::path temporal = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : temporal;
}

}  // namespace

std::filesystem::path base_de_datos_locales() {
    // LOCALAPPDATA first, as on Windows; then the XDG data home, which survives reboots where
    // the temporary folder does not.
    if (const char* valor = std::getenv("LOCALAPPDATA"); valor != nullptr && *valor != '\0') {
        return std::filesystem::path(valor);
    }
    if (auto xdg = ruta_absoluta_del_entorno("XDG_DATA_HOME")) {
        return *xdg;
    }
    if (auto casa = ruta_absoluta_del_entorno("HOME")) {
        return *casa / ".local" / "share";
    }
    return carpeta_temporal();
}

namespace detalle {

HoraLocal hora_local_del_sistema() {
    std::time_t ahora = std::time(nullptr);
    std::tm partes{};
    if (localtime_r(&ahora, &partes) == nullptr) {
        return {};
    }
    return HoraLocal{.anio = partes.tm_year + 1900,
                     .mes = partes.tm_mon + 1,
                     .dia = partes.tm_mday,
                     .hora = partes.tm_hour,
                     .minuto = partes.tm_min,
                     .segundo = partes.tm_sec};
}

void escribir_todo(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t escritos = ::write(descriptor, bytes.data(), bytes.size());
        if (escritos < 0 && errno == EINTR) {
            continue;
        }
        if (escritos <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(escritos));
    }
}

void cerrar_descriptor(int descriptor) {
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

std::expected<int, std::string> abrir_para_anexar(const std::filesystem::path& ruta) {
    int descriptor;
    do {
        descriptor = ::open(ruta.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    return descriptor;
}

}  // namespace detalle

}  // namespace impresora
