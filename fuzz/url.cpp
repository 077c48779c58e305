// Parses arbitrary bytes as an address; whatever parses must serialise to an href that parses
// back to the very same href, with the same parts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "comun/panico.hpp"
#include "comun/url/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const std::string_view texto(reinterpret_cast<const char*>(datos), tamano);
    const auto url = comun::Url::analizar(texto);
    if (!url) {
        return 0;
    }
    const auto otra = comun::Url::analizar(url->href());
    if (!otra) {
        comun::panico("el href no se vuelve a analizar: " + url->href() + ": " + otra.error());
    }
    if (otra->href() != url->href() || otra->esquema() != url->esquema() ||
        otra->host() != url->host() || otra->usuario() != url->usuario() ||
        otra->contrasena() != url->contrasena() || otra->puerto() != url->puerto() ||
        otra->ruta() != url->ruta() || otra->consulta() != url->consulta() ||
        otra->fragmento() != url->fragmento() || otra->origen() != url->origen()) {
        comun::panico("el href cambia al volver a analizarlo: " + url->href() + " -> " +
                      otra->href());
    }
    return 0;
}
