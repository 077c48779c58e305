/*
 * Locates and measures a web origin's IndexedDB storage inside the webview profile folder. The
 * folder name comes from nombre_indexeddb with its ".indexeddb.leveldb" ending removed. Measuring
 * walks that folder's immediate subfolders and sums each one's file count, byte size and latest
 * modification.
 */
#include "caja/src/equipo/almacen.hpp"

#include <algorithm>
#include <system_error>

#include "caja/src/marco/perfil.hpp"

namespace caja::equipo {

namespace {

constexpr std::string_view FIN_DE_NOMBRE = ".indexeddb.leveldb";

}  // namespace

std::string base_indexeddb(const comun::Url& url) {
    std::string nombre = nombre_indexeddb(url);
    // A name without the ending is kept whole.
    if (nombre.ends_with(FIN_DE_NOMBRE)) {
        nombre.resize(nombre.size() - FIN_DE_NOMBRE.size());
    }
    return nombre;
}

std::filesystem::path carpeta_indexeddb(const std::filesystem::path& carpeta_webview,
                                        const comun::Url& url) {
    return marco::carpeta_del_perfil(carpeta_webview) / "databases" / "indexeddb" / "v1" /
           base_indexeddb(url);
}

std::vector<std::filesystem::path> carpetas_para_apartar(
    const std::filesystem::path& carpeta_webview, const comun::Url& url) {
    return {carpeta_indexeddb(carpeta_webview, url)};
}

MedidaDeCarpeta medir_indexeddb(const std::filesystem::path& carpeta_del_origen) {
    std::error_code error;
    // existe records whether the folder is present; a missing or unreadable folder gives zero
    // files and zero bytes.
    MedidaDeCarpeta total{.existe = std::filesystem::is_directory(carpeta_del_origen, error)};
    std::filesystem::directory_iterator entrada(carpeta_del_origen, error);
    if (error) {
        return total;
    }
    // An error while advancing stops the walk and returns the totals gathered so far.
    for (; entrada != std::filesystem::directory_iterator(); entrada.increment(error)) {
        if (error) {
            break;
        }
        std::error_code error_de_entrada;
        // symlink_status does not follow links, so linked folders and plain files at this level
        // are not counted.
        if (!std::filesystem::is_directory(entrada->symlink_status(error_de_entrada))) {
            continue;
        }
        const MedidaDeCarpeta base = medir_carpeta(entrada->path());
        total.archivos += base.archivos;
        total.bytes += base.bytes;
        if (base.modificada_en) {
            // The newest modification among the subfolders wins; a subfolder without one leaves
            // the total unchanged.
            total.modificada_en = std::max(total.modificada_en.value_or(0), *base.modificada_en);
        }
    }
    return total;
}

}  // namespace caja::equipo
