// The request reader against any JSON value: every value reads as a request or is refused with
// a text, never a crash; and a request's id is whatever the reader was given, untouched.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comun/json/lector.hpp"
#include "impresora/src/pedido.hpp"
#include "impresora/src/respuesta.hpp"

namespace {

void comprobar(bool condicion) {
    if (!condicion) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
    auto valor = comun::json::leer_json(texto);
    if (!valor) {
        return 0;
    }
    const auto id = impresora::id_del_pedido(*valor);
    comprobar(!valor->is_object() || !valor->contains("id") || id == (*valor)["id"]);
    auto pedido = impresora::leer_pedido(std::move(*valor));
    comprobar(pedido.has_value() || !pedido.error().empty());
    return 0;
}
