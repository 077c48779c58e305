#include <windows.h>

#include <string>

#include "comun/archivo.hpp"
#include "comun/error_del_sistema.hpp"

namespace comun {

namespace {

std::unexpected<std::string> error_del_sistema(DWORD codigo) {
    return std::unexpected(texto_de_error_del_sistema(static_cast<int>(codigo)));
}

}  // namespace

std::expected<std::string, std::string> leer_de_la_manija(void* manija) {
    std::string contenido;
    std::size_t leidos = 0;
    LARGE_INTEGER tamano{};
    // The size is only a hint: the file may grow or shrink while it is read.
    contenido.resize(GetFileSizeEx(manija, &tamano) && tamano.QuadPart > 0
                         ? static_cast<std::size_t>(tamano.QuadPart) + 1
                         : 4096);
    for (;;) {
        if (leidos == contenido.size()) {
            contenido.resize(contenido.size() * 2);
        }
        const std::size_t hueco = contenido.size() - leidos;
        const DWORD pedir = hueco > 0x40000000 ? 0x40000000 : static_cast<DWORD>(hueco);
        DWORD n = 0;
        if (!ReadFile(manija, contenido.data() + leidos, pedir, &n, nullptr)) {
            return error_del_sistema(GetLastError());
        }
        if (n == 0) {
            break;
        }
        leidos += n;
    }
    contenido.resize(leidos);
    return contenido;
}

std::expected<std::string, std::string> leer_archivo(const std::filesystem::path& ruta, Acceso) {
    const HANDLE archivo = CreateFileW(ruta.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (archivo == INVALID_HANDLE_VALUE) {
        return error_del_sistema(GetLastError());
    }
    auto contenido = leer_de_la_manija(archivo);
    CloseHandle(archivo);
    return contenido;
}

}  // namespace comun
