/*
 * Windows side of ProgramaAbierto. abrir opens the file once with read sharing only and refuses
 * reparse points. leer rewinds that same handle and reads the whole file, and arrancar starts the
 * stored path with a quoted command line while the handle is still held. Abierto owns the handle
 * and closes it on destruction. ruta_del_ejecutable asks for the module's file name, doubling its
 * buffer until the name fits.
 */
#include <windows.h>

#include "comun/archivo.hpp"
#include "comun/error_del_sistema.hpp"
#include "comun/rutas.hpp"
#include "impresora/src/actualizador/proceso.hpp"

namespace impresora::actualizador {

struct ProgramaAbierto::Abierto {
    std::filesystem::path ruta;
    HANDLE manija;

    Abierto(std::filesystem::path ruta_abierta, HANDLE manija_abierta)
        : ruta(std::move(ruta_abierta)), manija(manija_abierta) {}
    Abierto(const Abierto&) = delete;
    Abierto& operator=(const Abierto&) = delete;
    ~Abierto() { CloseHandle(manija); }
};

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

ProgramaAbierto::ProgramaAbierto(std::unique_ptr<Abierto> abierto) : abierto_(std::move(abierto)) {}
ProgramaAbierto::ProgramaAbierto(ProgramaAbierto&&) noexcept = default;
ProgramaAbierto& ProgramaAbierto::operator=(ProgramaAbierto&&) noexcept = default;
ProgramaAbierto::~ProgramaAbierto() = default;

std::expected<ProgramaAbierto, std::string> ProgramaAbierto::abrir(
    const std::filesystem::path& ruta) {
    // Read sharing only: while the handle is held nobody can write the file, rename it or remove
    // it, so the file read is the file CreateProcessW starts. A link in its place is opened as
    // the link itself, and refused.
    const HANDLE manija =
        CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (manija == INVALID_HANDLE_VALUE) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    // Wrapped right after opening, so every failing return below closes the handle.
    auto abierto = std::make_unique<Abierto>(ruta, manija);
    BY_HANDLE_FILE_INFORMATION datos{};
    if (!GetFileInformationByHandle(manija, &datos)) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    // FILE_FLAG_OPEN_REPARSE_POINT opened the link itself, so this attribute means a link or other
    // reparse point stood at the path.
    if ((datos.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return std::unexpected(comun::texto_de_error_del_sistema(ERROR_CANT_RESOLVE_FILENAME));
    }
    return ProgramaAbierto(std::move(abierto));
}

std::expected<std::string, std::string> ProgramaAbierto::leer() const {
    // Rewinds first, so each call reads the whole file even after an earlier read.
    if (!SetFilePointerEx(abierto_->manija, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    return comun::leer_de_la_manija(abierto_->manija);
}

std::expected<void, std::string> ProgramaAbierto::arrancar(
    const std::vector<std::string>& argumentos, const std::filesystem::path& carpeta) const {
    std::wstring linea;
    // The first token is the program's own path, serving as argv[0].
    anadir_argumento(linea, abierto_->ruta.wstring());
    for (const std::string& argumento : argumentos) {
        anadir_argumento(linea, comun::ruta_de_texto(argumento).wstring());
    }
    STARTUPINFOW inicio{};
    inicio.cb = sizeof(inicio);
    PROCESS_INFORMATION proceso{};
    // No handle of this process is inherited: the installer gets none of the register's files.
    if (!CreateProcessW(abierto_->ruta.c_str(), linea.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        carpeta.c_str(), &inicio, &proceso)) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    // Both handles are closed at once, since nothing here waits for or tracks the installer.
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
        // A result equal to the buffer size means the name was cut short: with 260 characters it
        // retries with 520.
        if (largo < ruta.size()) {
            ruta.resize(largo);
            return std::filesystem::path(ruta);
        }
        ruta.resize(ruta.size() * 2);
    }
}

}  // namespace impresora::actualizador
