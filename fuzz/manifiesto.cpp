// The update manifest as the updater reads it, checked against the test keys so that the seeds'
// signed manifests reach every step: any text gives a manifest whose version and hash have the
// right form, or one of the check's own messages. The same bytes also go, as key, signature and
// message, to our own Ed25519 check and to OpenSSL's, which must agree.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "impresora/src/actualizador/ed25519.hpp"
#include "impresora/src/actualizador/firma.hpp"
#include "impresora/src/actualizador/manifiesto.hpp"

namespace {

namespace actualizador = impresora::actualizador;

constexpr std::array<std::string_view, 2> LLAVES_DE_PRUEBA = {
    "XFmXW8WNu9o/cZWiO9k7bkEMTeumCGsLbfn7tRWBXkk=", "8iRAMVDCMwlZW92/Wwz5JltUBPgBRsjmY+7xgwOPkGc="};

bool es_mensaje_conocido(std::string_view error) {
    for (std::string_view conocido :
         {"El manifiesto no se pudo leer: ", "La firma del manifiesto no tiene el formato correcto",
          "La firma del manifiesto no corresponde a ninguna llave del programa",
          "El manifiesto trae una version invalida: ", "El manifiesto trae un hash invalido"}) {
        if (error.starts_with(conocido)) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
    auto manifiesto = actualizador::verificar_manifiesto(
        texto, actualizador::CANAL_DE_ACTUALIZACIONES, LLAVES_DE_PRUEBA);
    if (manifiesto) {
        if (!actualizador::leer_version(manifiesto->version) || manifiesto->sha256.size() != 64) {
            std::abort();
        }
    } else if (!es_mensaje_conocido(manifiesto.error())) {
        std::abort();
    }
    if (largo >= 96) {
        actualizador::LlavePublica llave;
        actualizador::Firma firma;
        std::memcpy(llave.data(), datos, 32);
        std::memcpy(firma.data(), datos + 32, 64);
        const std::string_view mensaje = texto.substr(96);
        if (actualizador::verificar_ed25519(llave, firma, mensaje) !=
            actualizador::firma_valida(llave, firma, mensaje)) {
            std::abort();
        }
    }
    return 0;
}
