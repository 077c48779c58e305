// sala.json as start-up reads it: any UTF-8 text either reads or gives an error, and whatever
// reads, once written back the way the relay writes it, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comun/utf8.hpp"
#include "impresora/src/guardado.hpp"
#include "impresora/src/sala/sala.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    std::string_view texto(reinterpret_cast<const char*>(datos), largo);
    if (!comun::es_utf8_valido(texto)) {
        return 0;  // such a file is never handed to the reader
    }
    auto leido = impresora::leer_guardado(texto);
    if (!leido) {
        if (leido.error().texto().empty()) {
            std::abort();
        }
        return 0;
    }
    auto otra_vez =
        impresora::leer_guardado(impresora::texto_de_sala(leido->token, leido->destino));
    if (!otra_vez || *otra_vez != *leido) {
        std::abort();
    }
    return 0;
}
