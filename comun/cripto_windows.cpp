/*
 * The same two operations on Windows through CNG. Each SHA-256 call opens a provider, hashes in
 * one BCryptHash, closes the provider, and hex-encodes the digest as the POSIX side does. Random
 * bytes come from ProcessPrng when bcryptprimitives.dll exports it; that lookup happens once and
 * is cached. Otherwise BCryptGenRandom with the system-preferred generator fills the buffer.
 */
#include <windows.h>
// after windows.h
#include <bcrypt.h>

#include "comun/cripto.hpp"
#include "comun/panico.hpp"

namespace comun {

namespace {

// The system's own generator: ProcessPrng (bcryptprimitives.dll, Windows 10 and later) cannot
// fail; older systems, and Wine, lack it and get BCryptGenRandom.
using ProcessPrng = BOOL(WINAPI*)(PBYTE datos, SIZE_T cantidad);

ProcessPrng generador_del_proceso() {
    // The language sets up this local static once, even across threads. A missing DLL or export
    // leaves it null for the rest of the process, so every later call uses BCryptGenRandom.
    static const ProcessPrng generador = []() -> ProcessPrng {
        HMODULE modulo =
            LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (modulo == nullptr) {
            return nullptr;
        }
        // Kept loaded for the life of the process: the generator lives in it.
        return reinterpret_cast<ProcessPrng>(
            reinterpret_cast<void*>(GetProcAddress(modulo, "ProcessPrng")));
    }();
    return generador;
}

bool llenar_al_azar(std::string& bytes) {
    auto* datos = reinterpret_cast<PUCHAR>(bytes.data());
    if (ProcessPrng generador = generador_del_proceso()) {
        return generador(datos, bytes.size()) != FALSE;
    }
    // BCryptGenRandom takes a ULONG count, so a size above 32 bits counts as a failure instead of
    // being cut short.
    return bytes.size() <= 0xFFFFFFFFu &&
           BCryptGenRandom(nullptr, datos, static_cast<ULONG>(bytes.size()),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

}  // namespace

std::string sha256_en_hex(std::string_view datos) {
    BCRYPT_ALG_HANDLE algoritmo = nullptr;
    if (BCryptOpenAlgorithmProvider(&algoritmo, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
        panico("SHA-256 no disponible");
    }
    unsigned char resumen[32];
    NTSTATUS estado =
        BCryptHash(algoritmo, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(datos.data())),
                   static_cast<ULONG>(datos.size()), resumen, sizeof resumen);
    // The provider is closed before the status is checked, so a failed hash does not leave it open
    // when panico runs.
    BCryptCloseAlgorithmProvider(algoritmo, 0);
    if (estado != 0) {
        panico("SHA-256 no disponible");
    }
    static constexpr char DIGITOS[] = "0123456789abcdef";
    std::string texto(64, '0');
    for (unsigned i = 0; i < 32; ++i) {
        texto[2 * i] = DIGITOS[resumen[i] >> 4];
        texto[2 * i + 1] = DIGITOS[resumen[i] & 0x0F];
    }
    return texto;
}

std::expected<std::string, std::string> bytes_al_azar(std::size_t cantidad) {
    std::string bytes(cantidad, '\0');
    if (!llenar_al_azar(bytes)) {
        return std::unexpected("unexpected situation");
    }
    return bytes;
}

}  // namespace comun
