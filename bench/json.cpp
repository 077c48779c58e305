// The hot road of a print request: reading the JSON text of a ticket of about a megabyte, whose
// base64 string is almost all of it. Reported as a ratio to memcpy of the same bytes, measured
// in the same run, so the figure means the same on any machine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "comun/base64.hpp"
#include "comun/json/escritor.hpp"
#include "comun/json/lector.hpp"

namespace {

// A print request as the page sends it: 1,048,576 ticket bytes, 1,398,104 base64 characters.
const std::string& pedido_de_impresion() {
    static const std::string pedido = [] {
        std::mt19937 azar(12345);
        std::string ticket(1 << 20, '\0');
        for (auto& byte : ticket) {
            byte = static_cast<char>(azar());
        }
        return R"({"datos":")" + comun::codificar_base64(ticket) +
               R"(","id":17,"impresora":"EPSON TM-T20III","tipo":"imprimir","titulo":"Venta 4711"})";
    }();
    return pedido;
}

// Best time of a memcpy of the request, in nanoseconds: the baseline of every ratio.
double nanosegundos_de_memcpy() {
    static const double mejor = [] {
        const std::string& pedido = pedido_de_impresion();
        std::vector<char> destino(pedido.size());
        double mejor_ns = 1e18;
        for (int i = 0; i < 200; ++i) {
            const auto inicio = std::chrono::steady_clock::now();
            std::memcpy(destino.data(), pedido.data(), pedido.size());
            benchmark::DoNotOptimize(destino.data());
            benchmark::ClobberMemory();
            const auto fin = std::chrono::steady_clock::now();
            mejor_ns =
                std::min(mejor_ns, std::chrono::duration<double, std::nano>(fin - inicio).count());
        }
        return mejor_ns;
    }();
    return mejor;
}

// Runs `trabajo` per iteration and reports its best time as a multiple of memcpy's.
template <class Trabajo>
void medir(benchmark::State& estado, Trabajo trabajo) {
    const double base = nanosegundos_de_memcpy();
    double mejor_ns = 1e18;
    for (auto _ : estado) {
        const auto inicio = std::chrono::steady_clock::now();
        trabajo();
        const auto fin = std::chrono::steady_clock::now();
        mejor_ns =
            std::min(mejor_ns, std::chrono::duration<double, std::nano>(fin - inicio).count());
    }
    estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations()) *
                             static_cast<std::int64_t>(pedido_de_impresion().size()));
    estado.counters["veces_memcpy"] = mejor_ns / base;
}

void memcpy_del_pedido(benchmark::State& estado) {
    const std::string& pedido = pedido_de_impresion();
    std::vector<char> destino(pedido.size());
    medir(estado, [&] {
        std::memcpy(destino.data(), pedido.data(), pedido.size());
        benchmark::DoNotOptimize(destino.data());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(memcpy_del_pedido);

void leer_pedido_de_impresion(benchmark::State& estado) {
    const std::string& pedido = pedido_de_impresion();
    medir(estado, [&] {
        auto valor = comun::json::leer_json(pedido);
        benchmark::DoNotOptimize(valor);
    });
}
BENCHMARK(leer_pedido_de_impresion);

void escribir_pedido_de_impresion(benchmark::State& estado) {
    const auto valor = comun::json::leer_json(pedido_de_impresion()).value();
    medir(estado, [&] {
        auto texto = comun::json::escribir_json(valor);
        benchmark::DoNotOptimize(texto);
    });
}
BENCHMARK(escribir_pedido_de_impresion);

}  // namespace

BENCHMARK_MAIN();
