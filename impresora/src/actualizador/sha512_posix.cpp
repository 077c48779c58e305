/*
 * Computes SHA-512 in one OpenSSL EVP_Digest call and panics when the call fails or yields
 * anything but 64 bytes.
 */
#include <openssl/evp.h>

#include "comun/panico.hpp"
#include "impresora/src/actualizador/sha512.hpp"

namespace impresora::actualizador {

std::array<std::uint8_t, 64> sha512(std::string_view datos) {
    std::array<std::uint8_t, 64> resumen{};
    unsigned int largo = 0;
    if (EVP_Digest(datos.data(), datos.size(), resumen.data(), &largo, EVP_sha512(), nullptr) !=
            1 ||
        largo != resumen.size()) {
        comun::panico("SHA-512 no disponible");
    }
    return resumen;
}

}  // namespace impresora::actualizador
