#include <openssl/evp.h>

#include <memory>

#include "impresora/src/actualizador/firma.hpp"

namespace impresora::actualizador {

bool firma_valida(const LlavePublica& llave, const Firma& firma, std::string_view mensaje) {
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> clave(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, llave.data(), llave.size()),
        &EVP_PKEY_free);
    if (!clave) {
        return false;
    }
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexto(EVP_MD_CTX_new(),
                                                                           &EVP_MD_CTX_free);
    if (!contexto ||
        EVP_DigestVerifyInit(contexto.get(), nullptr, nullptr, nullptr, clave.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(contexto.get(), firma.data(), firma.size(),
                            reinterpret_cast<const unsigned char*>(mensaje.data()),
                            mensaje.size()) == 1;
}

}  // namespace impresora::actualizador
