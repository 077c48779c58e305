// The JSON reader against any bytes: it must answer every text with a value or a refusal, never
// crash, and what it accepts must survive a write and a second read unchanged. The value skipper
// must accept whatever the reader accepts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comun/json/descripcion.hpp"
#include "comun/json/escritor.hpp"
#include "comun/json/lector.hpp"
#include "comun/json/lector_continuo.hpp"

namespace {

void comprobar(bool condicion) {
    if (!condicion) {
        std::abort();
    }
}

void describir_todo(const nlohmann::json& valor) {
    comprobar(!comun::json::describir(valor).empty());
    if (valor.is_structured()) {
        for (const auto& hijo : valor) {
            describir_todo(hijo);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
    const auto valor = comun::json::leer_json(texto);

    comun::json::LectorContinuo salto(texto);
    const bool saltado = salto.saltar_solo_valor().has_value() && salto.terminar().has_value();

    if (!valor) {
        comprobar(!valor.error().mensaje.empty());
        comprobar(valor.error().linea >= 1);
        return 0;
    }
    comprobar(saltado);
    describir_todo(*valor);
    const std::string escrito = comun::json::escribir_json(*valor);
    const auto releido = comun::json::leer_json(escrito);
    comprobar(releido.has_value() && *releido == *valor);
    comprobar(comun::json::escribir_json(*releido) == escrito);
    return 0;
}
