// The whole register, measured as a user meets it (Release build, its own display, scheduler and
// https point of sale, as the whole-program tests run it):
//   - process start to the point of sale's page loaded (the page reports its load event);
//   - the native process's resident memory once the page is loaded (WebKit's processes aside);
//   - a 1 MiB "imprimir" from the page to the simulated printer through the real bridge;
//   - "hola" and a small print while 100 "esperar_cambios" are held, against the same without.
// Times come from the page's clock, which WebKit gives in whole milliseconds: calls that take
// less are timed in runs of consecutive calls, each sample being the run's mean.
//
// Needs root (the fixture's own namespaces), like the whole-program tests.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "impresora/src/simulada.hpp"
#include "tests/e2e/apoyo/caja_entera.hpp"

namespace {

using caja::entera::CajaEntera;
using nlohmann::json;

// The first start is reported apart from the others, so this count gives one first start plus four
// more for the summary.
constexpr int ARRANQUES = 5;
constexpr int IMPRESIONES_GRANDES = 100;
constexpr int ESPERAS = 100;

// Sorts a copy and takes the value at floor(p / 100 × n), clamped to the last index. For n = 4, p
// = 50 gives index 2, the upper of the two middle values, and p = 99 gives 3.96, so index 3. An
// empty list gives 0.
double percentil(std::vector<double> valores, double p) {
    std::sort(valores.begin(), valores.end());
    if (valores.empty()) {
        return 0;
    }
    std::size_t indice =
        std::min(valores.size() - 1, static_cast<std::size_t>(p / 100.0 * valores.size()));
    return valores[indice];
}

std::string resumen(const std::vector<double>& valores) {
    return fmt::format("p50 {:.2f} ms, p99 {:.2f} ms (n = {})", percentil(valores, 50),
                       percentil(valores, 99), valores.size());
}

// Waits up to five minutes for the page's report. A failure becomes a runtime_error carrying the
// fixture's message, and a report that is not JSON makes json::parse throw; main catches both.
json esperar_json(CajaEntera& caja) {
    auto texto = caja.esperar_informe(std::chrono::minutes(5));
    if (!texto) {
        throw std::runtime_error(texto.error());
    }
    return json::parse(*texto);
}

// nlohmann's get throws if the report's field is not an array of numbers.
std::vector<double> como_lista(const json& valores) {
    return valores.get<std::vector<double>>();
}

// Resident memory of a process, from /proc, in KiB.
long memoria_residente_kib(pid_t pid) {
    std::ifstream estado("/proc/" + std::to_string(pid) + "/status");
    for (std::string linea; std::getline(estado, linea);) {
        if (linea.starts_with("VmRSS:")) {
            // std::stol skips the spaces and stops at " kB", so "VmRSS:   12345 kB" gives 12345.
            return std::stol(linea.substr(6));
        }
    }
    // -1 when no VmRSS line is read, for example when the file cannot be opened.
    return -1;
}

void medir_arranque(CajaEntera& caja) {
    // The page may run before or after its load event, so it waits for the event only when
    // readyState is not yet complete.
    caja.servir("/", caja::entera::pagina_de_prueba(R"JS(
      if (document.readyState !== 'complete') {
        await new Promise((listo) => addEventListener('load', listo));
      }
      await informar('{"cargada":true}');
    )JS"));
    std::vector<double> tiempos;
    long memoria = 0;
    for (int i = 0; i < ARRANQUES; ++i) {
        // Timed on the native side with steady_clock, from the start call to the page's report,
        // not with the page's whole-millisecond clock.
        auto inicio = std::chrono::steady_clock::now();
        caja.arrancar();
        esperar_json(caja);
        tiempos.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio)
                .count());
        // Read after the report and before stopping, so the page is loaded; each start overwrites
        // the figure, so the last start's memory is printed.
        memoria = memoria_residente_kib(caja.programa().pid());
        caja.detener();
    }
    // tiempos.front() needs ARRANQUES of at least 1; with exactly 1 the summary of the rest is
    // empty and shows 0.
    std::printf("arranque hasta la página cargada: primero %.0f ms; los siguientes %s\n",
                tiempos.front(),
                resumen(std::vector<double>(tiempos.begin() + 1, tiempos.end())).c_str());
    std::printf("memoria residente del proceso nativo con la página cargada: %.1f MiB\n",
                static_cast<double>(memoria) / 1024.0);
}

void medir_impresion_grande(CajaEntera& caja) {
    // Doubled braces are literal JavaScript braces for fmt; the two {} receive the simulated
    // printer's name and IMPRESIONES_GRANDES. The ticket is filled with random values and
    // converted to a binary string in pieces before btoa. Five untimed prints warm up the path
    // before the timed ones.
    caja.servir("/", caja::entera::pagina_de_prueba(fmt::format(
                         R"JS(
      const bytes = new Uint8Array(1024 * 1024);
      for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
      let binario = '';
      for (let i = 0; i < bytes.length; i += 8192) binario += String.fromCharCode(...bytes.subarray(i, i + 8192));
      const texto = JSON.stringify({{ tipo: 'imprimir', impresora: '{}', datos: btoa(binario),
                                      titulo: 'Ticket grande' }});
      const imprimir = async () => {{
        const respuesta = JSON.parse(await window.vorbelCaja.invocar('mensaje', {{ texto }}));
        if (!respuesta.ok) throw new Error(JSON.stringify(respuesta));
      }};
      for (let i = 0; i < 5; ++i) await imprimir();
      const tiempos = [];
      for (let i = 0; i < {}; ++i) {{
        const inicio = performance.now();
        await imprimir();
        tiempos.push(performance.now() - inicio);
      }}
      await informar({{ tiempos, largo: texto.length }});
    )JS",
                         std::string(impresora::NOMBRE_SIMULADA), IMPRESIONES_GRANDES)));
    caja.arrancar();
    json informe = esperar_json(caja);
    // "largo" is the length of the JSON message text the page sent, base64 included, not the 1 MiB
    // of ticket.
    std::printf("imprimir 1 MiB (mensaje de %zu bytes) en la simulada, página a página: %s\n",
                informe["largo"].get<std::size_t>(),
                resumen(como_lista(informe["tiempos"])).c_str());
    caja.detener();
}

void medir_con_esperas(CajaEntera& caja) {
    // Each sample is the mean of five consecutive calls, because the page's clock has
    // whole-millisecond resolution. After 50 warm-up greetings, the calls are timed alone. A first
    // esperar_cambios with visto null returns the current change mark; ESPERAS calls then pass
    // that mark and are left pending, and a one-second pause comes before the same calls are timed
    // again.
    caja.servir("/", caja::entera::pagina_de_prueba(
                         fmt::format(R"JS(
      const corrida = async (veces, pedido) => {{
        const texto = JSON.stringify(pedido);
        const tiempos = [];
        for (let i = 0; i < veces; ++i) {{
          const inicio = performance.now();
          for (let j = 0; j < 5; ++j) {{
            const respuesta = JSON.parse(await window.vorbelCaja.invocar('mensaje', {{ texto }}));
            if (!respuesta.ok) throw new Error(JSON.stringify(respuesta));
          }}
          tiempos.push((performance.now() - inicio) / 5);
        }}
        return tiempos;
      }};
      const hola = {{ tipo: 'hola' }};
      const ticket = {{ tipo: 'imprimir', impresora: '{}', datos: btoa('x'.repeat(1024)),
                        titulo: 'Ticket' }};
      await corrida(50, hola);
      const solos = {{ hola: await corrida(200, hola), imprimir: await corrida(40, ticket) }};
      const visto = (await llamar({{ tipo: 'esperar_cambios', visto: null }})).cambios;
      const esperas = [];
      for (let i = 0; i < {}; ++i) esperas.push(llamar({{ tipo: 'esperar_cambios', visto }}));
      // The long polls reach their handlers before the measured calls do.
      await new Promise((listo) => setTimeout(listo, 1000));
      const inicio = performance.now();
      const con_esperas = {{ hola: await corrida(200, hola), imprimir: await corrida(40, ticket) }};
      const duracion = performance.now() - inicio;
      await informar({{ solos, con_esperas, duracion }});
      await Promise.all(esperas);
    )JS",
                                     std::string(impresora::NOMBRE_SIMULADA), ESPERAS)));
    caja.arrancar();
    json informe = esperar_json(caja);
    // A measured stretch over 20000 ms is treated as one that outlasted the held waits, so the
    // "con esperas" figures may not have been taken while they were held.
    if (informe["duracion"].get<double>() > 20000) {
        std::printf("(las llamadas medidas duraron más que las esperas: la comparación no vale)\n");
    }
    std::printf("hola, solo: %s\n", resumen(como_lista(informe["solos"]["hola"])).c_str());
    std::printf("hola, con %d esperas retenidas: %s\n", ESPERAS,
                resumen(como_lista(informe["con_esperas"]["hola"])).c_str());
    std::printf("imprimir 1 KiB, solo: %s\n",
                resumen(como_lista(informe["solos"]["imprimir"])).c_str());
    std::printf("imprimir 1 KiB, con %d esperas retenidas: %s\n", ESPERAS,
                resumen(como_lista(informe["con_esperas"]["imprimir"])).c_str());
    // The page reports before it awaits the held waits, so detener stops the program while they
    // may still be pending.
    caja.detener();
}

}  // namespace

int main() {
    try {
        // The process is prepared before the fixture is built; one CajaEntera then serves each
        // measurement in turn, each serving its own page at "/" before it starts the program.
        caja::entera::preparar_el_proceso();
        CajaEntera caja;
        medir_arranque(caja);
        medir_impresion_grande(caja);
        medir_con_esperas(caja);
    } catch (const std::exception& error) {
        // Any exception from a measurement ends the run with status 1, and the later measurements
        // do not run.
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
