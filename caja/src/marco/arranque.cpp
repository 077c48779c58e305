/*
 * Builds the XDG autostart entry. Each argument is quoted for the Exec key, the joined line is
 * then escaped as a string value, and the result goes into a minimal Application entry. For
 * example, the argument `a b$` becomes `"a b\$"` in Exec, and the value escaping turns that into
 * `"a b\\$"`.
 */
#include "caja/src/marco/arranque.hpp"

#include <fmt/format.h>

namespace caja::marco {

namespace {

// The escapes of a string value in a desktop entry, applied after the Exec quoting.
std::string escapar_valor(std::string_view valor) {
    std::string escapado;
    escapado.reserve(valor.size());
    for (char c : valor) {
        switch (c) {
            case '\\':
                // Only backslash and the three control characters are escaped; every other byte,
                // including quotes, passes through unchanged.
                escapado += "\\\\";
                break;
            case '\n':
                escapado += "\\n";
                break;
            case '\t':
                escapado += "\\t";
                break;
            case '\r':
                escapado += "\\r";
                break;
            default:
                escapado += c;
        }
    }
    return escapado;
}

}  // namespace

std::string argumento_de_exec(std::string_view argumento) {
    std::string citado = "\"";
    for (char c : argumento) {
        switch (c) {
            case '"':
            case '`':
            case '$':
            case '\\':
                citado += '\\';
                citado += c;
                break;
            case '%':
                // A lone percent sign would start a field code.
                citado += "%%";
                break;
            default:
                citado += c;
        }
    }
    citado += '"';
    return citado;
}

std::string entrada_de_arranque(std::string_view nombre, const std::filesystem::path& ejecutable,
                                const std::vector<std::string>& argumentos) {
    std::string exec = argumento_de_exec(ejecutable.string());
    // The executable comes first, then each argument, separated by single spaces.
    for (const std::string& argumento : argumentos) {
        exec += ' ';
        exec += argumento_de_exec(argumento);
    }
    return fmt::format("[Desktop Entry]\nType=Application\nName={}\nExec={}\n",
                       escapar_valor(nombre), escapar_valor(exec));
}

std::filesystem::path ruta_de_entrada_de_arranque(const std::filesystem::path& configuracion,
                                                  std::string_view identificador) {
    // Example: configuration `/c` and identifier `caja` give `/c/autostart/caja.desktop`.
    return configuracion / "autostart" / (std::string(identificador) + ".desktop");
}

}  // namespace caja::marco
