#include <windows.h>

#include "comun/error_del_sistema.hpp"
#include "comun/rutas.hpp"
#include "impresora/src/actualizador/proceso.hpp"

namespace impresora::actualizador {

namespace {

// One argument quoted the way the C runtime splits a command line back into arguments.
void anadir_argumento(std::wstring& linea, const std::wstring& argumento) {
    if (!linea.empty()) {
        linea += L' ';
    }
    if (!argumento.empty() && argumento.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        linea += argumento;
        return;
    }
    linea += L'"';
    std::size_t barras = 0;
    for (wchar_t c : argumento) {
        if (c == L'\\') {
            ++barras;
            continue;
        }
        if (c == L'"') {
            linea.append(2 * barras + 1, L'\\');
        } else {
            linea.append(barras, L'\\');
        }
        barras = 0;
        linea += c;
    }
    linea.append(2 * barras, L'\\');
    linea += L'"';
}

}  // namespace

std::expected<void, std::string> arrancar_programa(const std::filesystem::path& programa,
                                                   const std::vector<std::string>& argumentos,
                                                   const std::filesystem::path& carpeta) {
    std::wstring linea;
    anadir_argumento(linea, programa.wstring());
    for (const std::string& argumento : argumentos) {
        anadir_argumento(linea, comun::ruta_de_texto(argumento).wstring());
    }
    STARTUPINFOW inicio{};
    inicio.cb = sizeof(inicio);
    PROCESS_INFORMATION proceso{};
    if (!CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        carpeta.c_str(), &inicio, &proceso)) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    CloseHandle(proceso.hThread);
    CloseHandle(proceso.hProcess);
    return {};
}

std::optional<std::filesystem::path> ruta_del_ejecutable() {
    std::wstring ruta(MAX_PATH, L'\0');
    for (;;) {
        const DWORD largo =
            GetModuleFileNameW(nullptr, ruta.data(), static_cast<DWORD>(ruta.size()));
        if (largo == 0) {
            return std::nullopt;
        }
        if (largo < ruta.size()) {
            ruta.resize(largo);
            return std::filesystem::path(ruta);
        }
        ruta.resize(ruta.size() * 2);
    }
}

}  // namespace impresora::actualizador
