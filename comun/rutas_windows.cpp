#include "comun/rutas.hpp"
#include "comun/utf16.hpp"

namespace comun {

std::string texto_de_ruta(const std::filesystem::path& ruta) {
    // A path here is UTF-16 that Windows does not check; the library's own conversion throws
    // on an unpaired surrogate.
    const std::wstring& nativa = ruta.native();
    return utf8_con_reemplazo(
        std::u16string_view(reinterpret_cast<const char16_t*>(nativa.data()), nativa.size()));
}

}  // namespace comun
