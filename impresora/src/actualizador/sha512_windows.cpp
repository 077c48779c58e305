/*
 * Computes SHA-512 through Windows CNG: it opens the SHA-512 provider, hashes all the bytes in one
 * BCryptHash call into the 64-byte result, closes the provider and panics on any failure.
 */
#include <windows.h>
// after windows.h
#include <bcrypt.h>

#include "comun/panico.hpp"
#include "impresora/src/actualizador/sha512.hpp"

namespace impresora::actualizador {

std::array<std::uint8_t, 64> sha512(std::string_view datos) {
    BCRYPT_ALG_HANDLE algoritmo = nullptr;
    if (BCryptOpenAlgorithmProvider(&algoritmo, BCRYPT_SHA512_ALGORITHM, nullptr, 0) != 0) {
        comun::panico("SHA-512 no disponible");
    }
    std::array<std::uint8_t, 64> resumen{};
    const NTSTATUS estado = BCryptHash(
        algoritmo, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(datos.data())),
        static_cast<ULONG>(datos.size()), resumen.data(), static_cast<ULONG>(resumen.size()));
    // The provider is closed before the status is checked, so it is released even when the hash
    // failed.
    BCryptCloseAlgorithmProvider(algoritmo, 0);
    if (estado != 0) {
        comun::panico("SHA-512 no disponible");
    }
    return resumen;
}

}  // namespace impresora::actualizador
