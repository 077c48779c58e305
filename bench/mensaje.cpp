// What the shell adds to a page message it hands on: a 1 MiB print request through
// atender_mensaje (which looks for the shell's own types first), and the same request straight to
// the agent's atender_pedido, both to a port that keeps nothing. Like a page call, the shell's
// road gets a text of its own each time and frees it when done; the agent's road is timed both
// that way (the fair baseline) and on one text used again and again. The allocator is set as the
// program sets it.
// Each road runs in a benchmark of its own so that both are timed in the same steady state; every
// iteration times a memcpy of the request beside it, and "veces_memcpy" is the ratio of the two
// medians. The type scan alone is timed too.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "caja/src/memoria.hpp"
#include "caja/src/mensaje.hpp"
#include "comun/base64.hpp"
#include "comun/hosts.hpp"
#include "impresora/src/protocolo.hpp"

namespace {

using Reloj = std::chrono::steady_clock;

class PuertoQueDescarta final : public impresora::Impresion {
  public:
    std::expected<impresora::ListaDeImpresoras, std::string> listar_impresoras() override {
        return impresora::ListaDeImpresoras{};
    }
    impresora::ResultadoDeImpresion imprimir(std::string_view, std::string_view datos,
                                             std::string_view,
                                             std::optional<std::string_view>) override {
        benchmark::DoNotOptimize(datos.data());
        return 1u;
    }
};

const std::string& pedido_de_imprimir() {
    static const std::string pedido = [] {
        std::string ticket(1 << 20, '\0');
        for (std::size_t i = 0; i < ticket.size(); ++i) {
            ticket[i] = static_cast<char>((i * 7919) >> 3);
        }
        return R"({"datos":")" + comun::codificar_base64(ticket) +
               R"j(","id":1,"impresora":"Mostrador","tipo":"imprimir"})j";
    }();
    return pedido;
}

constexpr std::string_view RESPUESTA = R"({"id":1,"ok":true,"trabajo":1})";

double mediana(std::vector<double> tiempos) {
    auto medio = tiempos.begin() + static_cast<std::ptrdiff_t>(tiempos.size() / 2);
    std::nth_element(tiempos.begin(), medio, tiempos.end());
    return *medio;
}

double segundos_desde(Reloj::time_point inicio) {
    return std::chrono::duration<double>(Reloj::now() - inicio).count();
}

struct Estados {
    std::shared_ptr<impresora::Sala> sala = std::make_shared<impresora::Sala>(
        "/nonexistent/sala.json", std::vector<std::string>{}, impresora::Guardado{});
    std::shared_ptr<impresora::Actividad> actividad = std::make_shared<impresora::Actividad>();
    std::shared_ptr<impresora::Cambios> cambios = std::make_shared<impresora::Cambios>();
    caja::DatosEquipo equipo{.carpeta_webview = "/nonexistent",
                             .url_caja = *comun::Url::analizar(comun::hosts::URL_CAJA)};
};

// Times camino(texto) against memcpy of texto; camino answers whether it gave the right reply.
// preparar, when given, runs before each timing starts.
void medir(benchmark::State& state, const std::string& texto,
           const std::function<bool(const std::string&)>& camino,
           const std::function<void()>& preparar = {}) {
    std::string copia(texto.size(), '\0');
    std::vector<double> de_memcpy, del_camino;
    for (auto _ : state) {
        auto inicio = Reloj::now();
        std::memcpy(copia.data(), texto.data(), texto.size());
        benchmark::DoNotOptimize(copia.data());
        benchmark::ClobberMemory();
        de_memcpy.push_back(segundos_desde(inicio));

        if (preparar) {
            preparar();
        }
        inicio = Reloj::now();
        bool bien = camino(texto);
        double segundos = segundos_desde(inicio);
        state.SetIterationTime(segundos);
        del_camino.push_back(segundos);
        if (!bien) {
            state.SkipWithError("respuesta equivocada");
            return;
        }
    }
    state.counters["veces_memcpy"] = mediana(del_camino) / mediana(de_memcpy);
}

void BM_imprimir_un_mega_por_la_caja(benchmark::State& state) {
    Estados estados;
    const caja::FabricaDeImpresion fabrica = [](std::shared_ptr<impresora::Actividad>) {
        return std::make_shared<PuertoQueDescarta>();
    };
    // The context owns its own copy of the text, as the command's worker does; the copy is made
    // before the clock starts.
    std::optional<caja::ContextoDelMensaje> contexto;
    medir(
        state, pedido_de_imprimir(),
        [&](const std::string&) {
            return caja::atender_mensaje(std::move(*contexto), fabrica) == RESPUESTA;
        },
        [&] {
            contexto.emplace(caja::ContextoDelMensaje{.texto = pedido_de_imprimir(),
                                                      .datos_equipo = estados.equipo,
                                                      .actividad = estados.actividad,
                                                      .sala = estados.sala,
                                                      .cambios = estados.cambios});
        });
}
BENCHMARK(BM_imprimir_un_mega_por_la_caja)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_imprimir_un_mega_directo_al_agente(benchmark::State& state) {
    Estados estados;
    PuertoQueDescarta puerto;
    medir(state, pedido_de_imprimir(), [&](const std::string& pedido) {
        return impresora::atender_pedido(pedido, puerto, *estados.sala) == RESPUESTA;
    });
}
BENCHMARK(BM_imprimir_un_mega_directo_al_agente)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_imprimir_un_mega_al_agente_con_texto_nuevo(benchmark::State& state) {
    Estados estados;
    PuertoQueDescarta puerto;
    std::optional<std::string> copia;
    medir(
        state, pedido_de_imprimir(),
        [&](const std::string&) {
            bool bien = impresora::atender_pedido(*copia, puerto, *estados.sala) == RESPUESTA;
            copia.reset();
            return bien;
        },
        [&] { copia.emplace(pedido_de_imprimir()); });
}
BENCHMARK(BM_imprimir_un_mega_al_agente_con_texto_nuevo)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_tipo_de_un_mega(benchmark::State& state) {
    medir(state, pedido_de_imprimir(),
          [](const std::string& pedido) { return caja::tipo_del_mensaje(pedido) == "imprimir"; });
}
BENCHMARK(BM_tipo_de_un_mega)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // As the program does before it serves its first message.
    caja::ajustar_memoria_para_tickets();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
