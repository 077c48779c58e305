// Decoding the largest ticket a print request may carry (1,048,576 bytes, 1,398,104 base64
// characters), against a plain copy of the same text as the baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "comun/base64.hpp"

namespace {

// The text is built once, on the first call, from a fixed seed, so every run and both benchmarks
// use the same 1 << 20 random bytes and the encoding cost stays out of every timing.
const std::string& ticket_en_base64() {
    static const std::string texto = [] {
        std::mt19937 azar(3);
        std::string bytes(1 << 20, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(azar());
        }
        return comun::codificar_base64(bytes);
    }();
    return texto;
}

void copia(benchmark::State& estado) {
    const std::string& texto = ticket_en_base64();
    // The destination is allocated once, outside the loop, so the baseline times only the copy and
    // not an allocation.
    std::string destino(texto.size(), '\0');
    for (auto _ : estado) {
        std::memcpy(destino.data(), texto.data(), texto.size());
        benchmark::DoNotOptimize(destino.data());
        // ClobberMemory, together with DoNotOptimize, keeps the compiler from dropping a copy
        // whose result is never read.
        benchmark::ClobberMemory();
    }
    estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations() * texto.size()));
}

void decodificar(benchmark::State& estado) {
    const std::string& texto = ticket_en_base64();
    for (auto _ : estado) {
        auto bytes = comun::decodificar_base64(texto);
        benchmark::DoNotOptimize(bytes);
    }
    // This counts base64 characters rather than decoded bytes, so both benchmarks report a rate
    // over the same input size.
    estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations() * texto.size()));
}

BENCHMARK(copia);
BENCHMARK(decodificar);

}  // namespace

BENCHMARK_MAIN();
