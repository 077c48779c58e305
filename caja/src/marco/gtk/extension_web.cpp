/*
 * Finds the web extension's folder beside the executable and has WebKit load extensions from it
 * each time it starts a web process.
 */
#include "caja/src/marco/gtk/extension_web.hpp"

#include <system_error>

#include "caja/src/marco/arranque.hpp"

#if !defined(CARPETA_DE_LA_EXTENSION_WEB) || !defined(ARCHIVO_DE_LA_EXTENSION_WEB)
#error "The build names the web extension's folder and file"
#endif

namespace caja::marco::gtk {

std::expected<std::filesystem::path, std::string> carpeta_de_la_extension_web() {
    auto ejecutable = ruta_del_ejecutable();
    if (!ejecutable) {
        return std::unexpected(ejecutable.error());
    }
    // For example, an executable in /x/bin gives /x/bin/CARPETA, and the file that must exist
    // inside it is ARCHIVO.
    std::filesystem::path carpeta = ejecutable->parent_path() / CARPETA_DE_LA_EXTENSION_WEB;
    std::filesystem::path archivo = carpeta / ARCHIVO_DE_LA_EXTENSION_WEB;
    std::error_code error;
    // The error_code overload reports an unreadable path as missing instead of throwing.
    if (!std::filesystem::is_regular_file(archivo, error)) {
        return std::unexpected("the page bridge's web extension is missing: " + archivo.string());
    }
    // WebKit wants the folder, not the file.
    return carpeta;
}

// The folder's text is copied to the heap and freed when the handler is disconnected.
void cargar_extension_web(WebKitWebContext* contexto_web, const std::filesystem::path& carpeta) {
    // WebKit asks for the folder each time it starts a web process.
    g_signal_connect_data(
        contexto_web, "initialize-web-extensions",
        G_CALLBACK(+[](WebKitWebContext* contexto, gpointer datos) {
            webkit_web_context_set_web_extensions_directory(
                contexto, static_cast<std::string*>(datos)->c_str());
        }),
        new std::string(carpeta.string()),
        [](gpointer datos, GClosure*) { delete static_cast<std::string*>(datos); },
        GConnectFlags{});
}

}  // namespace caja::marco::gtk
