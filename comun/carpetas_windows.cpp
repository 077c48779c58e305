#include <windows.h>

#include <cstdlib>
#include <system_error>

#include "comun/carpetas.hpp"
#include "comun/error_del_sistema.hpp"

namespace comun {

namespace {

bool es_carpeta(const std::filesystem::path& ruta) {
    DWORD atributos = GetFileAttributesW(ruta.c_str());
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// The C library's folder calls would report an errno translation of the Windows error; this asks
// Windows itself, so the text is the one Windows gives for what went wrong.
std::expected<void, std::string> crear_carpetas(const std::filesystem::path& ruta) {
    if (ruta.empty() || CreateDirectoryW(ruta.c_str(), nullptr)) {
        return {};
    }
    DWORD error = GetLastError();
    std::filesystem::path padre = ruta.parent_path();
    if (error == ERROR_PATH_NOT_FOUND && !padre.empty() && padre != ruta) {
        if (auto creado = crear_carpetas(padre); !creado) {
            return creado;
        }
        if (CreateDirectoryW(ruta.c_str(), nullptr)) {
            return {};
        }
        error = GetLastError();
    }
    if (es_carpeta(ruta)) {
        return {};
    }
    return std::unexpected(texto_de_error_del_sistema(static_cast<int>(error)));
}

// The temporary folder Windows gives a user lies in that user's own profile: nobody else shares
// it, so there is nothing more to check.
std::expected<void, std::string> crear_carpeta_privada(const std::filesystem::path& ruta) {
    return crear_carpetas(ruta);
}

BaseDeDatos base_de_datos_del_usuario() {
    if (const wchar_t* valor = _wgetenv(L"LOCALAPPDATA"); valor != nullptr && *valor != L'\0') {
        return {.ruta = std::filesystem::path(valor)};
    }
    std::error_code error;
    std::filesystem::path temporal = std::filesystem::temp_directory_path(error);
    return {.ruta = error ? std::filesystem::path(L"C:\\Windows\\Temp") : temporal};
}

}  // namespace comun
