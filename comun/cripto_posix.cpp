/*
 * SHA-256 and random bytes on POSIX through OpenSSL. EVP_Digest hashes the whole input in one
 * call, and each digest byte becomes two hex digits. RAND_bytes fills a buffer of the requested
 * size.
 */
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <climits>

#include "comun/cripto.hpp"
#include "comun/panico.hpp"

namespace comun {

std::string sha256_en_hex(std::string_view datos) {
    unsigned char resumen[SHA256_DIGEST_LENGTH];
    unsigned int largo = 0;
    // A failure or a digest of the wrong length goes to panico, so the function has no error
    // result.
    if (EVP_Digest(datos.data(), datos.size(), resumen, &largo, EVP_sha256(), nullptr) != 1 ||
        largo != SHA256_DIGEST_LENGTH) {
        panico("SHA-256 no disponible");
    }
    static constexpr char DIGITOS[] = "0123456789abcdef";
    std::string texto(2 * SHA256_DIGEST_LENGTH, '0');
    for (unsigned i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        // The high nibble comes first: byte 0xA7 gives "a7".
        texto[2 * i] = DIGITOS[resumen[i] >> 4];
        texto[2 * i + 1] = DIGITOS[resumen[i] & 0x0F];
    }
    return texto;
}

std::expected<std::string, std::string> bytes_al_azar(std::size_t cantidad) {
    std::string bytes(cantidad, '\0');
    // RAND_bytes takes an int count, so more than INT_MAX bytes is refused before the call.
    if (cantidad > static_cast<std::size_t>(INT_MAX) ||
        RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(cantidad)) !=
            1) {
        return std::unexpected("unexpected situation");
    }
    return bytes;
}

}  // namespace comun
