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

std::expected<std::string, std::string> leer_archivo(const std::filesystem::path& ruta, Acceso) {
    const HANDLE archivo = CreateFileW(ruta.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (archivo == INVALID_HANDLE_VALUE) {
        return error_del_sistema(GetLastError());
    }
    std::string contenido;
    std::size_t leidos = 0;
    LARGE_INTEGER tamano{};
    contenido.resize(GetFileSizeEx(archivo, &tamano) && tamano.QuadPart > 0
                         ? static_cast<std::size_t>(tamano.QuadPart) + 1
                         : 4096);
    for (;;) {
        if (leidos == contenido.size()) {
            contenido.resize(contenido.size() * 2);
        }
        const std::size_t hueco = contenido.size() - leidos;
        const DWORD pedir = hueco > 0x40000000 ? 0x40000000 : static_cast<DWORD>(hueco);
        DWORD n = 0;
        if (!ReadFile(archivo, contenido.data() + leidos, pedir, &n, nullptr)) {
            const DWORD codigo = GetLastError();
            CloseHandle(archivo);
            return error_del_sistema(codigo);
        }
        if (n == 0) {
            break;
        }
        leidos += n;
    }
    CloseHandle(archivo);
    contenido.resize(leidos);
    return contenido;
}

}  // namespace comun
