/*
 * Reads whole files on Windows through file handles. Both public readers open with
 * abrir_para_leer, and leer_archivo_regular also refuses anything that is not a disk file.
 * leer_de_la_manija reads until ReadFile returns zero bytes, growing its buffer and keeping to the
 * size limit. Error codes become text through texto_de_error_del_sistema.
 */
#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>

#include "comun/archivo.hpp"
#include "comun/error_del_sistema.hpp"

namespace comun {

namespace {

std::unexpected<std::string> error_del_sistema(DWORD codigo) {
    return std::unexpected(texto_de_error_del_sistema(static_cast<int>(codigo)));
}

HANDLE abrir_para_leer(const std::filesystem::path& ruta) {
    // Sharing read, write and delete lets the file be read while others hold it open or rename it;
    // the Acceso argument is ignored on Windows.
    return CreateFileW(ruta.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::expected<std::string, std::string> leer_de_la_manija(void* manija, std::size_t limite) {
    std::string contenido;
    std::size_t leidos = 0;
    LARGE_INTEGER tamano{};
    // The buffer starts one byte past the reported size, so end of file shows up as a zero-byte
    // read without growing the buffer; with no size known it starts at 4096.
    const std::size_t pista = GetFileSizeEx(manija, &tamano) && tamano.QuadPart > 0
                                  ? static_cast<std::size_t>(tamano.QuadPart) + 1
                                  : 4096;
    // The default limite is one below the largest size_t, so limite + 1 cannot overflow. Example:
    // a 10-byte file with limite 5 starts at min(11, 6) = 6 bytes, fills it, and then fails as too
    // large.
    contenido.resize(std::min(pista, limite + 1));
    for (;;) {
        // The buffer never grows past limite + 1, so leidos can pass limite only by filling a
        // buffer of exactly that size.
        if (leidos == contenido.size()) {
            if (leidos > limite) {
                return error_del_sistema(ERROR_FILE_TOO_LARGE);
            }
            contenido.resize(std::min(contenido.size() * 2, limite + 1));
        }
        const std::size_t hueco = contenido.size() - leidos;
        // Each request is capped so its size fits a DWORD; larger buffers are filled over several
        // reads.
        const DWORD pedir = hueco > 0x40000000 ? 0x40000000 : static_cast<DWORD>(hueco);
        DWORD n = 0;
        if (!ReadFile(manija, contenido.data() + leidos, pedir, &n, nullptr)) {
            return error_del_sistema(GetLastError());
        }
        // A successful read of zero bytes is end of file.
        if (n == 0) {
            break;
        }
        leidos += n;
    }
    contenido.resize(leidos);
    return contenido;
}

std::expected<std::string, std::string> leer_archivo(const std::filesystem::path& ruta, Acceso) {
    const HANDLE archivo = abrir_para_leer(ruta);
    if (archivo == INVALID_HANDLE_VALUE) {
        return error_del_sistema(GetLastError());
    }
    auto contenido = leer_de_la_manija(archivo);
    // The handle is closed on both outcomes before the result is returned.
    CloseHandle(archivo);
    return contenido;
}

std::expected<std::string, std::string> leer_archivo_regular(const std::filesystem::path& ruta,
                                                             std::size_t limite) {
    const HANDLE archivo = abrir_para_leer(ruta);
    if (archivo == INVALID_HANDLE_VALUE) {
        return error_del_sistema(GetLastError());
    }
    // A pipe or a device is not a file on a disk; reading one could wait for ever.
    if (GetFileType(archivo) != FILE_TYPE_DISK) {
        CloseHandle(archivo);
        return error_del_sistema(ERROR_INVALID_PARAMETER);
    }
    auto contenido = leer_de_la_manija(archivo, limite);
    CloseHandle(archivo);
    return contenido;
}

}  // namespace comun
