#pragma once

// Signs manifests with the committed test keys, as a maker signs real ones with theirs.

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "comun/base64.hpp"
#include "impresora/src/actualizador/manifiesto.hpp"

namespace impresora::actualizador::pruebas {

// The public halves, as the test build has them built in.
inline constexpr std::string_view LLAVE_DE_PRUEBA_1 =
    "XFmXW8WNu9o/cZWiO9k7bkEMTeumCGsLbfn7tRWBXkk=";
inline constexpr std::string_view LLAVE_DE_PRUEBA_2 =
    "8iRAMVDCMwlZW92/Wwz5JltUBPgBRsjmY+7xgwOPkGc=";

inline std::filesystem::path llave_privada_de_prueba(int numero) {
    return std::filesystem::path(LLAVES_DE_PRUEBA) / fmt::format("llave_de_prueba_{}.pem", numero);
}

// The Ed25519 signature of mensaje with test key 1 or 2, in standard base64.
inline std::string firmar(int numero, std::string_view mensaje) {
    std::unique_ptr<FILE, decltype(&fclose)> archivo(
        fopen(llave_privada_de_prueba(numero).c_str(), "rb"), &fclose);
    if (!archivo) {
        throw std::runtime_error("no está la llave de prueba");
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> llave(
        PEM_read_PrivateKey(archivo.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexto(EVP_MD_CTX_new(),
                                                                     &EVP_MD_CTX_free);
    unsigned char firma[64];
    std::size_t largo = sizeof(firma);
    if (!llave || EVP_DigestSignInit(contexto.get(), nullptr, nullptr, nullptr, llave.get()) != 1 ||
        EVP_DigestSign(contexto.get(), firma, &largo,
                       reinterpret_cast<const unsigned char*>(mensaje.data()),
                       mensaje.size()) != 1) {
        throw std::runtime_error("no se pudo firmar");
    }
    return comun::codificar_base64(std::string_view(reinterpret_cast<char*>(firma), largo));
}

inline std::string mensaje_firmado(std::string_view canal, std::string_view version,
                                   std::string_view sha256) {
    return fmt::format("{}\n{}\n{}\n", canal, version, sha256);
}

// A manifest object for version and sha256, signed over `canal` with test key `llave`.
inline std::string manifiesto_firmado(std::string_view version, std::string_view sha256,
                                      int llave = 1,
                                      std::string_view canal = CANAL_DE_ACTUALIZACIONES) {
    return fmt::format(R"({{"version":"{}","sha256":"{}","firma":"{}"}})", version, sha256,
                       firmar(llave, mensaje_firmado(canal, version, sha256)));
}

}  // namespace impresora::actualizador::pruebas
