#pragma once

#include <filesystem>

namespace caja::marco {

// Where the browser profile lies in the application-local data folder: WebKit's website data
// and cache under "EBWebView" (an origin's IndexedDB under databases/indexeddb/v1/), and the file
// whose exclusive lock the running copy holds for as long as its webview lives.
inline std::filesystem::path carpeta_del_perfil(const std::filesystem::path& carpeta_de_datos) {
    return carpeta_de_datos / "EBWebView";
}

inline std::filesystem::path cerrojo_del_perfil(const std::filesystem::path& carpeta_de_datos) {
    return carpeta_del_perfil(carpeta_de_datos) / "lockfile";
}

}  // namespace caja::marco
