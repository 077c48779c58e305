// A job through the store relay, end to end: the relay (Python, python3-websockets) pushes it,
// the relay thread prints it through the printer port to a raw queue of a private CUPS scheduler
// whose device is a listener here, and answers; beside it, the same ticket printed through the
// port directly. p50 and p99 in milliseconds over a few hundred jobs, for 1 KB and 1 MiB.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "comun/base64.hpp"
#include "comun/json/escritor.hpp"
#include "impresora/tests/red/entorno_de_sala.hpp"

namespace {

using namespace impresora;
using Reloj = std::chrono::steady_clock;

// A receipt printer that only counts: how many tickets came, and the size of the last one.
class ImpresoraQueCuenta {
  public:
    // Binds a loopback socket through the helper, which fills `direccion`, and reads the chosen
    // port back from it. The thread starts last, so `escucha_` and `puerto_` are already set when
    // `atender` runs.
    ImpresoraQueCuenta() {
        sockaddr_in direccion{};
        escucha_ = pruebas::enchufe_en_el_bucle_local(direccion);
        puerto_ = ntohs(direccion.sin_port);
        ::listen(escucha_, 16);
        hilo_ = std::thread([this] { atender(); });
    }
    // `legible` checks `parar_` every 50 ms, so the join ends soon after the thread goes idle. The
    // listening socket is closed only after the join, so the thread never polls or accepts on a
    // closed descriptor.
    ~ImpresoraQueCuenta() {
        parar_ = true;
        hilo_.join();
        ::close(escucha_);
    }
    std::string dispositivo() const { return "socket://127.0.0.1:" + std::to_string(puerto_); }

    // Waits until `cuantos` tickets have come; gives the size of the last one.
    std::size_t esperar(std::size_t cuantos) {
        std::unique_lock bloqueo(mutex_);
        // Returns 0 if 60 seconds pass first. Callers compare the result with the ticket size, so
        // a timeout reads as a ticket that did not arrive whole.
        llegada_.wait_for(bloqueo, std::chrono::seconds(60), [&] { return tickets_ >= cuantos; });
        return tickets_ >= cuantos ? ultimo_ : 0;
    }

  private:
    // Polls in 50 ms slices so a stop request is noticed. It returns false only when stopping, and
    // true on any event, including a hangup that makes the next read return 0.
    bool legible(int enchufe) {
        pollfd espera{.fd = enchufe, .events = POLLIN, .revents = 0};
        while (!parar_) {
            if (::poll(&espera, 1, 50) > 0) {
                return true;
            }
        }
        return false;
    }
    // Serves one connection at a time, and each accepted connection counts as one ticket. Its size
    // is every byte read until the peer closes or a read fails. If accept fails, `conexion` is -1,
    // nothing is read, and a ticket of size 0 is still counted.
    void atender() {
        // The bytes are only counted, never kept, so one 64 KiB buffer is reused. A 1 MiB ticket
        // takes at least 16 reads.
        std::vector<char> bufer(1 << 16);
        while (legible(escucha_)) {
            int conexion = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
            std::size_t tamano = 0;
            ssize_t leidos = 0;
            while (conexion >= 0 && legible(conexion) &&
                   (leidos = ::read(conexion, bufer.data(), bufer.size())) > 0) {
                tamano += static_cast<std::size_t>(leidos);
            }
            ::close(conexion);
            // The count and the size change together under the lock, after the connection is
            // closed. So `esperar` only ever sees the size of a whole ticket.
            std::lock_guard bloqueo(mutex_);
            tickets_ += 1;
            ultimo_ = tamano;
            llegada_.notify_all();
        }
    }

    int escucha_ = -1;
    int puerto_ = 0;
    // Atomic because the destructor writes it while the serving thread reads it.
    std::atomic<bool> parar_{false};
    std::mutex mutex_;
    std::condition_variable llegada_;
    std::size_t tickets_ = 0;
    std::size_t ultimo_ = 0;
    std::thread hilo_;
};

// Adds a raw queue "Banco" whose device is the counting printer, and points the destination at it.
// It then waits for the store to receive a message whose text begins with that prefix, before any
// job is sent. `entorno` is declared first, so it is built first and destroyed last.
struct Escena {
    Escena() {
        entorno.cupsd.agregar_cola("Banco", impresora.dispositivo());
        Destino destino = entorno.destino(entorno.tienda.api(), entorno.tienda.sala());
        destino.impresora = "Banco";
        entorno.arrancar(destino);
        entorno.tienda.esperar([](const pruebas::SalaEnPython::Evento& e) {
            return e["evento"] == "mensaje" &&
                   e.value("texto", "").starts_with(R"({"ancho":80,"lista":true)");
        });
    }
    pruebas::EntornoDeSala entorno;
    ImpresoraQueCuenta impresora;
    // Both benchmarks share one printer, so this running count is the ticket total expected next.
    // `trabajos` numbers job ids across every run in the process.
    std::size_t impresos = 0;
    int trabajos = 0;
};

Escena& escena() {
    // Built on the first call and never deleted, so the scene's destructor never runs.
    static Escena* unica = new Escena();  // lives until the process ends
    return *unica;
}

double percentil(std::vector<double> valores, double p) {
    std::sort(valores.begin(), valores.end());
    // Index is min(n-1, floor(p·n)). With 300 values, p=0.5 picks index 150 and p=0.99 picks index
    // 297 of the sorted copy.
    return valores[std::min(valores.size() - 1, static_cast<std::size_t>(p * valores.size()))];
}

void informar(benchmark::State& estado, const std::vector<double>& hasta_la_impresora,
              const std::vector<double>& ida_y_vuelta) {
    estado.counters["impresora_p50_ms"] = percentil(hasta_la_impresora, 0.50);
    estado.counters["impresora_p99_ms"] = percentil(hasta_la_impresora, 0.99);
    if (!ida_y_vuelta.empty()) {
        estado.counters["resultado_p50_ms"] = percentil(ida_y_vuelta, 0.50);
        estado.counters["resultado_p99_ms"] = percentil(ida_y_vuelta, 0.99);
    }
}

double ms(Reloj::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_trabajo_de_la_sala(benchmark::State& estado) {
    Escena& e = escena();
    // The ticket is 1024 or 1048576 bytes of 'x'. It is encoded to base64 once, outside the timed
    // loop.
    const std::string ticket(static_cast<std::size_t>(estado.range(0)), 'x');
    const std::string datos = comun::codificar_base64(ticket);
    std::vector<double> hasta_la_impresora, ida_y_vuelta;
    for (auto _ : estado) {
        const std::string id = std::to_string(++e.trabajos);
        const std::string trabajo = comun::json::escribir_json(
            {{"datos", datos}, {"de", "banco"}, {"id", id}, {"tipo", "trabajo_listo"}});
        // The exact reply expected from the relay, built before the clock starts.
        const std::string resultado =
            R"({"estado":"impreso","id":")" + id + R"(","para":"banco","tipo":"resultado"})";
        // The event count before sending is passed to `esperar` as its starting point.
        const std::size_t desde = e.entorno.tienda.cuantos();
        const auto inicio = Reloj::now();
        e.entorno.tienda.enviar(trabajo);
        // The size is compared with the raw ticket, not its base64 form.
        if (e.impresora.esperar(++e.impresos) != ticket.size()) {
            estado.SkipWithError("the ticket did not arrive whole");
            break;
        }
        const auto impreso = Reloj::now();
        e.entorno.tienda.esperar(pruebas::SalaEnPython::mensaje(resultado), desde);
        const auto fin = Reloj::now();
        hasta_la_impresora.push_back(ms(impreso - inicio));
        ida_y_vuelta.push_back(ms(fin - inicio));
        // Manual time is in seconds and covers the full round trip. The counters report
        // milliseconds.
        estado.SetIterationTime(std::chrono::duration<double>(fin - inicio).count());
    }
    informar(estado, hasta_la_impresora, ida_y_vuelta);
}

void BM_mismo_ticket_por_el_puerto(benchmark::State& estado) {
    Escena& e = escena();
    const std::string ticket(static_cast<std::size_t>(estado.range(0)), 'x');
    std::vector<double> hasta_la_impresora;
    for (auto _ : estado) {
        const auto inicio = Reloj::now();
        // A failed `imprimir` or a short ticket both end the run with an error. Timing stops when
        // the printer has the ticket.
        if (!e.entorno.puerto->imprimir("Banco", ticket, "Ticket", std::nullopt) ||
            e.impresora.esperar(++e.impresos) != ticket.size()) {
            estado.SkipWithError("the ticket did not arrive whole");
            break;
        }
        const auto fin = Reloj::now();
        hasta_la_impresora.push_back(ms(fin - inicio));
        estado.SetIterationTime(std::chrono::duration<double>(fin - inicio).count());
    }
    informar(estado, hasta_la_impresora, {});
}

BENCHMARK(BM_trabajo_de_la_sala)
    ->Arg(1024)
    ->Arg(1 << 20)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mismo_ticket_por_el_puerto)
    ->Arg(1024)
    ->Arg(1 << 20)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
