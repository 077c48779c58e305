// The page bridge's round trip, page to native to page, for a call the handler answers at once.
// Measured in the page itself, in a window of the desktop layer run in a child process; reports
// the median and the 99th percentile. WebKit gives pages a clock of whole milliseconds, so each
// sample is the mean of a run of consecutive calls, timed together.
//
// Needs a display: run it under xvfb-run when there is none.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "caja/src/marco/gtk/aplicacion.hpp"
#include "caja/src/marco/proceso.hpp"

namespace {

using namespace caja::marco;

constexpr int MUESTRAS = 400;
constexpr int LLAMADAS_POR_MUESTRA = 10;
constexpr int CALENTAMIENTO = 300;

// The page: warm-up calls, then each measured call one after the other; the times go back through
// the bridge itself.
std::string pagina() {
    return "data:text/html,<!doctype html><script>(async () => {"
           "const llamar = (texto) => window.vorbelCaja.invocar('mensaje', { texto });"
           "for (let i = 0; i < " +
           std::to_string(CALENTAMIENTO) +
           "; ++i) await llamar('x');"
           "const tiempos = [];"
           "for (let i = 0; i < " +
           std::to_string(MUESTRAS) +
           "; ++i) { const t0 = performance.now();"
           " for (let j = 0; j < " +
           std::to_string(LLAMADAS_POR_MUESTRA) +
           "; ++j) await llamar('x');"
           " tiempos.push((performance.now() - t0) / " +
           std::to_string(LLAMADAS_POR_MUESTRA) +
           "); }"
           "await window.vorbelCaja.invocar('resultado', { texto: JSON.stringify(tiempos) });"
           "})();</script>";
}

// The child: the application with one window; its handler answers at once and, at the end,
// writes the page's times to the pipe and exits.
[[noreturn]] void medir_en_el_hijo(int salida) {
    Contexto contexto{
        .identificador = "app.vorbel.caja.bench." + std::to_string(::getpid()),
        .permiso = [](std::string_view, std::string_view, const OrigenDeLlamada&) { return true; },
    };
    Constructor constructor;
    std::shared_ptr<Aplicacion>* propia = new std::shared_ptr<Aplicacion>();
    constructor.manejador_de_comandos = [salida, propia](Llamada llamada) {
        if (llamada.comando() == "resultado") {
            std::string tiempos = llamada.argumento_de_texto("texto").value_or("[]");
            (void)!::write(salida, tiempos.data(), tiempos.size());
            ::close(salida);
            (*propia)->salir(0);
            return;
        }
        llamada.resolver("x");
    };
    constructor.al_arrancar = [](Aplicacion& aplicacion) -> std::expected<void, std::string> {
        auto ventana = aplicacion.crear_ventana({.etiqueta = "caja", .url = pagina()});
        if (!ventana) {
            return std::unexpected(ventana.error());
        }
        return {};
    };
    auto aplicacion = gtk::construir(std::move(constructor), std::move(contexto));
    if (!aplicacion) {
        terminar_proceso(1);
    }
    *propia = *aplicacion;
    (*aplicacion)->ejecutar();
    terminar_proceso(0);
}

double percentil(std::vector<double> valores, double fraccion) {
    std::sort(valores.begin(), valores.end());
    size_t indice = static_cast<size_t>(fraccion * static_cast<double>(valores.size() - 1) + 0.5);
    return valores[indice];
}

void BM_IdaYVueltaDelPuente(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: run it under xvfb-run");
        return;
    }
    std::vector<double> tiempos;
    for (auto _ : state) {
        int tubo[2];
        if (::pipe(tubo) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        pid_t hijo = ::fork();
        if (hijo == 0) {
            ::close(tubo[0]);
            medir_en_el_hijo(tubo[1]);
        }
        ::close(tubo[1]);
        std::string texto;
        char bloque[65536];
        ssize_t leidos;
        while ((leidos = ::read(tubo[0], bloque, sizeof(bloque))) > 0) {
            texto.append(bloque, static_cast<size_t>(leidos));
        }
        ::close(tubo[0]);
        int estado = 0;
        ::waitpid(hijo, &estado, 0);
        if (texto.empty()) {
            state.SkipWithError("the page did not report its times");
            return;
        }
        for (double milisegundos : nlohmann::json::parse(texto)) {
            tiempos.push_back(milisegundos * 1000.0);
        }
    }
    state.counters["llamadas"] = static_cast<double>(tiempos.size() * LLAMADAS_POR_MUESTRA);
    double suma = 0;
    for (double tiempo : tiempos) {
        suma += tiempo;
    }
    state.counters["media_us"] = suma / static_cast<double>(tiempos.size());
    state.counters["mediana_us"] = percentil(tiempos, 0.5);
    state.counters["p99_us"] = percentil(tiempos, 0.99);
    state.counters["max_us"] = percentil(tiempos, 1.0);
}

}  // namespace

BENCHMARK(BM_IdaYVueltaDelPuente)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
