/*
 * Trims trailing spaces and tab-through-carriage-return characters, such as a closing CR LF,
 * before converting to UTF-8.
 */
#include "comun/errores_win32.hpp"

#include "comun/utf16.hpp"

namespace comun {

std::string limpiar_mensaje_de_windows(std::u16string_view texto) {
    auto sobra = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (!texto.empty() && sobra(texto.back())) {
        texto.remove_suffix(1);
    }
    return utf8_con_reemplazo(texto);
}

}  // namespace comun
