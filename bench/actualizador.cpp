// The updater's heavy work on a 64 MiB installer: reading it back and checking its SHA-256, as
// the hand-over does before every start, against `sha256sum` of the same file measured in the
// same run ("veces_sha256sum"); and its download from a loopback update site.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include <fmt/format.h>

#include "comun/archivo.hpp"
#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/actualizador/hilo.hpp"
#include "impresora/src/actualizador/manifiesto.hpp"
#include "impresora/src/actualizador/red/bajar.hpp"
#include "impresora/tests/actualizador/red/sitio_de_actualizaciones.hpp"

namespace {

namespace actualizador = impresora::actualizador;
using Reloj = std::chrono::steady_clock;

constexpr std::size_t TAMANO = 64 * 1024 * 1024 - 1;  // the largest installer a download passes

std::string bytes_de_instalador() {
    std::string bytes(TAMANO, '\0');
    std::mt19937_64 azar(64);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t valor = azar();
        std::memcpy(bytes.data() + i, &valor, 8);
    }
    return bytes;
}

// The file in /dev/shm when there is one, so the figures are hashing rather than the disk.
std::filesystem::path carpeta_rapida() {
    return std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
}

// Best of a few runs of `sha256sum FILE`, in seconds; its output must be our hash.
double segundos_de_sha256sum(const std::filesystem::path& archivo, const std::string& esperado) {
    double mejor = 1e9;
    for (int vuelta = 0; vuelta < 5; ++vuelta) {
        const auto inicio = Reloj::now();
        FILE* salida = popen(fmt::format("sha256sum '{}'", archivo.string()).c_str(), "r");
        char hash[65] = {};
        const bool leido = salida != nullptr && std::fread(hash, 1, 64, salida) == 64;
        if (salida != nullptr) {
            pclose(salida);
        }
        mejor = std::min(mejor, std::chrono::duration<double>(Reloj::now() - inicio).count());
        if (!leido || esperado != hash) {
            std::fprintf(stderr, "sha256sum no dio el mismo hash\n");
            std::abort();
        }
    }
    return mejor;
}

void BM_ComprobarInstalador(benchmark::State& estado) {
    const std::filesystem::path archivo = carpeta_rapida() / "vorbel-bench-instalador.exe";
    const std::string bytes = bytes_de_instalador();
    comun::pruebas::escribir_todo(archivo, bytes);
    const std::string esperado = actualizador::sha256_en_hex(bytes);
    const double base = segundos_de_sha256sum(archivo, esperado);
    double mejor = 1e9;
    for (auto _ : estado) {
        const auto inicio = Reloj::now();
        auto leido = comun::leer_archivo(archivo);
        const bool igual = leido && actualizador::sha256_en_hex(*leido) == esperado;
        mejor = std::min(mejor, std::chrono::duration<double>(Reloj::now() - inicio).count());
        if (!igual) {
            estado.SkipWithError("el hash no coincide");
        }
    }
    estado.counters["veces_sha256sum"] = mejor / base;
    estado.counters["sha256sum_ms"] = base * 1000;
    estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations() * bytes.size()));
    std::filesystem::remove(archivo);
}
BENCHMARK(BM_ComprobarInstalador)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_BajarInstalador(benchmark::State& estado) {
    actualizador::pruebas::SitioDeActualizaciones sitio(nullptr);
    sitio.publicar("vorbel-caja.exe", bytes_de_instalador());
    const std::string url = sitio.direccion() + "/vorbel-caja.exe";
    for (auto _ : estado) {
        auto bajado = actualizador::bajar(url, actualizador::LIMITE_DEL_INSTALADOR);
        if (!bajado || bajado->size() != TAMANO) {
            estado.SkipWithError("no se bajó el instalador");
            break;
        }
        benchmark::DoNotOptimize(bajado->data());
    }
    estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations() * TAMANO));
}
BENCHMARK(BM_BajarInstalador)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
