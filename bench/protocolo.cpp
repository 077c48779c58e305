// The page's hot road: a print request of 1 MiB of ticket (base64 inside JSON) through the
// protocol handler to the simulated printer, and a greeting, each as a multiple of memcpy of
// the same bytes measured in the same run ("veces_memcpy"). The same print to a port that keeps
// nothing shows the handler's own share, without the file system.
//
// The simulated printer writes to a folder in /dev/shm when there is one, so that the figure
// is the handler's own cost rather than the disk's; every job reuses one file name, so the
// folder holds a single ticket however long the run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "comun/base64.hpp"
#include "impresora/src/actividad.hpp"
#include "impresora/src/cola.hpp"
#include "impresora/src/impresion_local.hpp"
#include "impresora/src/protocolo.hpp"
#include "impresora/src/sala/sala.hpp"

namespace {

using namespace impresora;
using Reloj = std::chrono::steady_clock;

// No spooler printers: only the simulated printer prints.
class ColaSinImpresoras final : public Cola {
  public:
    std::expected<ListaDeImpresoras, std::string> listar() override { return ListaDeImpresoras{}; }
    ResultadoDeImpresion enviar(std::string_view impresora, std::string_view,
                                std::string_view) override {
        return std::unexpected(NoExiste{fmt::format("No existe la impresora \"{}\"", impresora)});
    }
};

// Takes every ticket and keeps none of it.
class PuertoQueDescarta final : public Impresion {
  public:
    std::expected<ListaDeImpresoras, std::string> listar_impresoras() override {
        return ListaDeImpresoras{};
    }
    ResultadoDeImpresion imprimir(std::string_view, std::string_view datos, std::string_view,
                                  std::optional<std::string_view>) override {
        benchmark::DoNotOptimize(datos.data());
        return 1;
    }
};

std::filesystem::path carpeta_de_prueba() {
    std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    return base / fmt::format("vorbel-bench-protocolo-{}", ::getpid());
}

struct Entorno {
    Entorno()
        : carpeta(carpeta_de_prueba()),
          impresion(std::make_shared<Actividad>(), std::make_unique<ColaSinImpresoras>(),
                    ImpresoraSimulada(ImpresoraSimulada::Entorno{
                        .carpeta = [this] { return carpeta / "simulada"; },
                        .hora = [] { return HoraLocal{2025, 1, 2, 3, 4, 5}; },
                        .trabajos = &trabajos})),
          sala(carpeta / "sala.json", {}, Guardado{}) {}
    ~Entorno() {
        std::error_code ignorado;
        std::filesystem::remove_all(carpeta, ignorado);
    }

    std::filesystem::path carpeta;
    std::atomic<std::uint32_t> trabajos{0};
    ImpresionLocal impresion;
    Sala sala;
};

std::string pedido_de_imprimir() {
    std::string ticket(1 << 20, '\0');
    for (std::size_t i = 0; i < ticket.size(); ++i) {
        ticket[i] = static_cast<char>((i * 7919) >> 3);
    }
    return R"({"datos":")" + comun::codificar_base64(ticket) +
           R"j(","id":1,"impresora":"Simulada (guarda en archivo)","tipo":"imprimir"})j";
}

double mediana(std::vector<double> tiempos) {
    if (tiempos.empty()) {
        return 0;
    }
    auto medio = tiempos.begin() + static_cast<std::ptrdiff_t>(tiempos.size() / 2);
    std::nth_element(tiempos.begin(), medio, tiempos.end());
    return *medio;
}

// Each iteration times one memcpy of the request's bytes and then the request itself, so that
// the machine's load weighs on both alike; the ratio is of the two medians.
void medir(benchmark::State& state, const std::string& pedido, std::string_view esperado,
           bool descartar = false) {
    Entorno entorno;
    PuertoQueDescarta descarte;
    Impresion& impresion = descartar ? static_cast<Impresion&>(descarte) : entorno.impresion;
    std::string copia(pedido.size(), '\0');
    std::vector<double> de_memcpy, de_pedido;
    for (auto _ : state) {
        auto inicio = Reloj::now();
        std::memcpy(copia.data(), pedido.data(), pedido.size());
        benchmark::DoNotOptimize(copia.data());
        benchmark::ClobberMemory();
        de_memcpy.push_back(std::chrono::duration<double>(Reloj::now() - inicio).count());

        entorno.trabajos = 0;
        inicio = Reloj::now();
        auto respuesta = atender_pedido(pedido, impresion, entorno.sala);
        double segundos = std::chrono::duration<double>(Reloj::now() - inicio).count();
        state.SetIterationTime(segundos);
        de_pedido.push_back(segundos);
        if (respuesta != esperado) {
            state.SkipWithError(respuesta.c_str());
            break;
        }
    }
    state.counters["veces_memcpy"] = mediana(de_pedido) / mediana(de_memcpy);
    state.counters["bytes"] = static_cast<double>(pedido.size());
}

void BM_imprimir_un_mega_a_la_simulada(benchmark::State& state) {
    static const std::string pedido = pedido_de_imprimir();
    medir(state, pedido, R"({"id":1,"ok":true,"trabajo":1})");
}
BENCHMARK(BM_imprimir_un_mega_a_la_simulada)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_imprimir_un_mega_sin_guardar(benchmark::State& state) {
    static const std::string pedido = pedido_de_imprimir();
    medir(state, pedido, R"({"id":1,"ok":true,"trabajo":1})", true);
}
BENCHMARK(BM_imprimir_un_mega_sin_guardar)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_hola(benchmark::State& state) {
    medir(state, R"({"id":1,"tipo":"hola"})",
          R"({"actualizado":null,"agente":"vorbel-impresora","capacidades":["sala","avisos"],)"
          R"("id":1,"ok":true,"protocolo":1,"protocoloMinimo":1,"version":"0.5.0"})");
}
BENCHMARK(BM_hola)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
