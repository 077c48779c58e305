/*
 * Writes files on Windows. escribir_en creates or empties the file, writes it in chunks and, for
 * Espera::Disco, flushes it. escribir_reemplazando writes the temporary file that way, then moves
 * it over the target with write-through. The Acceso argument is ignored here.
 */
#include <windows.h>

#include "comun/archivos.hpp"
#include "comun/error_del_sistema.hpp"

namespace comun {

namespace {

std::unexpected<std::string> ultimo_error() {
    return std::unexpected(texto_del_ultimo_error());
}

enum class Espera { Ninguna, Disco };

std::expected<void, std::string> escribir_en(const std::filesystem::path& ruta,
                                             std::string_view contenido, Espera espera) {
    // Share mode 0 keeps others from opening the file while it is written; CREATE_ALWAYS empties
    // an existing file.
    HANDLE archivo = CreateFileW(ruta.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (archivo == INVALID_HANDLE_VALUE) {
        return ultimo_error();
    }
    while (!contenido.empty()) {
        DWORD escritos = 0;
        // Each chunk is capped so its size fits a DWORD; a write that reports zero bytes ends the
        // loop as a failure, so it cannot spin.
        DWORD pedir = static_cast<DWORD>(std::min<std::size_t>(contenido.size(), 1u << 30));
        if (!WriteFile(archivo, contenido.data(), pedir, &escritos, nullptr) || escritos == 0) {
            auto error = ultimo_error();
            CloseHandle(archivo);
            return error;
        }
        // A partial write is allowed: only the written prefix is dropped, and the rest goes in the
        // next call.
        contenido.remove_prefix(escritos);
    }
    if (espera == Espera::Disco && !FlushFileBuffers(archivo)) {
        auto error = ultimo_error();
        CloseHandle(archivo);
        return error;
    }
    CloseHandle(archivo);
    return {};
}

}  // namespace

std::expected<void, std::string> escribir_archivo(const std::filesystem::path& ruta,
                                                  std::string_view contenido) {
    return escribir_en(ruta, contenido, Espera::Ninguna);
}

std::expected<void, std::string> escribir_reemplazando(const std::filesystem::path& ruta,
                                                       const std::filesystem::path& temporal,
                                                       std::string_view contenido, Acceso) {
    if (auto escrito = escribir_en(temporal, contenido, Espera::Disco); !escrito) {
        return escrito;
    }
    if (!MoveFileExW(temporal.c_str(), ruta.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return ultimo_error();
    }
    return {};
}

std::expected<void, std::string> quitar_archivo(const std::filesystem::path& ruta) {
    if (!DeleteFileW(ruta.c_str())) {
        DWORD codigo = GetLastError();
        // A missing file and a missing folder both count as removed.
        if (codigo != ERROR_FILE_NOT_FOUND && codigo != ERROR_PATH_NOT_FOUND) {
            return std::unexpected(texto_de_error_del_sistema(static_cast<int>(codigo)));
        }
    }
    return {};
}

}  // namespace comun
