/*
 * Runs the Python peer as a child process and turns each line it writes on standard output into a
 * JSON event that tests can wait on. The constructor spawns python3 with one pipe for its orders
 * and one for its events, sends its standard error to a file in the temporary folder, starts the
 * reader thread and waits for the "listo" event to learn the ports. An order is one JSON line on
 * the child's stdin, and ordenar then waits for the matching "hecho" event. Every wait scans
 * eventos_ under mutex_ and sleeps on llegada_, which the reader signals after each line and once
 * more when the pipe ends.
 */
#include "impresora/tests/red/sala_de_prueba.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

#include "comun/base64.hpp"
#include "comun/json/lector.hpp"

extern char** environ;

namespace impresora::pruebas {

namespace {

// write may take only part of the text, so this loops until all of it is gone; EINTR retries, and
// any other failure or a zero-byte write throws.
void escribir_todo(int descriptor, std::string_view texto) {
    while (!texto.empty()) {
        ssize_t escritos = ::write(descriptor, texto.data(), texto.size());
        if (escritos < 0 && errno == EINTR) {
            continue;
        }
        if (escritos <= 0) {
            throw std::system_error(errno, std::generic_category(), "write");
        }
        texto.remove_prefix(static_cast<std::size_t>(escritos));
    }
}

}  // namespace

SalaEnPython::SalaEnPython(const AutoridadDePrueba& autoridad) {
    int hacia_python[2];
    int desde_python[2];
    // Both pipes are close-on-exec so the child keeps none of the parent's ends; dup2 onto 0 and 1
    // clears that flag on the copies the child uses. If the child held the write end of its own
    // stdin, closing entrada_ would never give it end of file.
    if (pipe2(hacia_python, O_CLOEXEC) != 0 || pipe2(desde_python, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    const std::string guion = std::string(VORBEL_PRUEBAS_RED) + "/sala_de_prueba.py";
    const std::string errores = (carpeta_ / "errores").string();
    // argv points into these strings, so argumentos must outlive the spawn; argv[0] is also the
    // path posix_spawn runs.
    std::vector<std::string> argumentos = {"/usr/bin/python3", guion,
                                           autoridad.certificado_servidor().string(),
                                           autoridad.clave_servidor().string()};
    std::vector<char*> argv;
    for (auto& argumento : argumentos) {
        argv.push_back(argumento.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, hacia_python[0], 0);
    posix_spawn_file_actions_adddup2(&acciones, desde_python[1], 1);
    // Read back by errores() so a failed wait can show what the peer printed.
    posix_spawn_file_actions_addopen(&acciones, 2, errores.c_str(), O_WRONLY | O_CREAT, 0644);
    int error = posix_spawn(&pid_, argv[0], &acciones, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acciones);
    ::close(hacia_python[0]);
    ::close(desde_python[1]);
    entrada_ = hacia_python[1];
    salida_ = desde_python[0];
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "posix_spawn python3");
    }
    lector_ = std::thread([this] { leer_eventos(); });
    Evento listo;
    try {
        // If the peer dies before "listo", terminado_ makes the wait throw early. The kill and
        // parar still run, so the child is reaped and lector_ is joined; a joinable std::thread
        // being destroyed would call std::terminate.
        listo = esperar(de_tipo("listo"), 0, std::chrono::seconds(30));
    } catch (...) {
        kill(pid_, SIGKILL);
        parar();
        throw;
    }
    api_ = listo["api"];
    api_tls_ = listo["api_tls"];
    ws_ = listo["ws"];
    wss_ = listo["wss"];
    crudo_ = listo["crudo"];
    crudo_tls_ = listo["crudo_tls"];
}

SalaEnPython::~SalaEnPython() {
    parar();
}

void SalaEnPython::parar() {
    ::close(entrada_);  // the peer ends when its orders run out
    // Polls every 10 ms for up to 10 s for the child to exit on its own, then kills it with
    // SIGKILL and reaps it.
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int estado = 0;
    while (pid_ > 0 && waitpid(pid_, &estado, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limite) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &estado, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The join returns because the child is gone: its end of the event pipe is closed and the
    // reader sees end of file.
    lector_.join();
    ::close(salida_);
}

void SalaEnPython::leer_eventos() {
    std::string pendiente;
    char bloque[65536];
    while (true) {
        ssize_t leidos = ::read(salida_, bloque, sizeof bloque);
        if (leidos < 0 && errno == EINTR) {
            continue;
        }
        if (leidos <= 0) {
            break;
        }
        // pendiente keeps a partial line across reads: after reading {"a":1}\n{"b" one event is
        // stored and {"b" waits for the rest.
        pendiente.append(bloque, static_cast<std::size_t>(leidos));
        std::size_t fin;
        while ((fin = pendiente.find('\n')) != std::string::npos) {
            auto evento = comun::json::leer_json(std::string_view(pendiente).substr(0, fin));
            pendiente.erase(0, fin + 1);
            // A line that is not JSON is dropped, so positions count only parsed events.
            if (evento) {
                std::lock_guard bloqueo(mutex_);
                eventos_.push_back(std::move(*evento));
            }
            llegada_.notify_all();
        }
    }
    // Set under the lock so a waiter that has run out of events throws at once instead of sleeping
    // out its limit.
    std::lock_guard bloqueo(mutex_);
    terminado_ = true;
    llegada_.notify_all();
}

int SalaEnPython::ordenar(const nlohmann::json& orden) {
    // The position is taken before writing, so the "hecho" event cannot fall before it and be
    // skipped.
    const std::size_t desde = cuantos();
    escribir_todo(entrada_, orden.dump() + "\n");
    const std::string nombre = orden["orden"];
    Evento hecho = esperar(
        [&](const Evento& e) { return e["evento"] == "hecho" && e["orden"] == nombre; }, desde);
    return hecho["alcanzadas"].get<int>();
}

int SalaEnPython::enviar_crudo(std::string_view bytes) {
    return ordenar({{"orden", "crudo"}, {"datos", comun::codificar_base64(bytes)}});
}

SalaEnPython::Evento SalaEnPython::esperar(const Condicion& condicion, std::size_t desde,
                                           std::chrono::seconds limite) {
    // The returned position is one past the match. The event is copied under the lock because the
    // reader may grow the vector meanwhile.
    const std::size_t despues = esperar_posicion(condicion, desde, limite);
    std::lock_guard bloqueo(mutex_);
    return eventos_[despues - 1];
}

std::size_t SalaEnPython::esperar_posicion(const Condicion& condicion, std::size_t desde,
                                           std::chrono::seconds limite) {
    std::unique_lock bloqueo(mutex_);
    std::size_t visto = desde;
    const auto hasta = std::chrono::steady_clock::now() + limite;
    while (true) {
        // visto carries over across wakeups, so each event is tested once and the condition may
        // count events, as esperar_eventos does.
        for (; visto < eventos_.size(); ++visto) {
            if (condicion(eventos_[visto])) {
                return visto + 1;
            }
        }
        // After the reader ends or the limit passes, events that came in since the scan are still
        // tested on the next pass; only with none left does it throw.
        if (terminado_ || llegada_.wait_until(bloqueo, hasta) == std::cv_status::timeout) {
            if (visto == eventos_.size()) {
                throw std::runtime_error("la sala de prueba no dio el evento esperado; " +
                                         errores());
            }
        }
    }
}

std::vector<SalaEnPython::Evento> SalaEnPython::esperar_eventos(const std::string& tipo,
                                                                std::size_t cuantos,
                                                                std::chrono::seconds limite) {
    std::size_t vistos = 0;
    esperar(
        [&](const Evento& e) {
            // Counts matching events from position 0; with cuantos = 2 the wait ends on the second
            // one, and the list is then cut to those two.
            vistos += e["evento"] == tipo;
            return vistos >= cuantos;
        },
        0, limite);
    auto todos = leidos(tipo);
    todos.resize(cuantos);
    return todos;
}

std::vector<SalaEnPython::Evento> SalaEnPython::eventos(const std::string& tipo) {
    ponerse_al_dia();
    return leidos(tipo);
}

std::vector<SalaEnPython::Evento> SalaEnPython::leidos(const std::string& tipo) {
    std::lock_guard bloqueo(mutex_);
    std::vector<Evento> elegidos;
    for (const auto& evento : eventos_) {
        if (evento["evento"] == tipo) {
            elegidos.push_back(evento);
        }
    }
    return elegidos;
}

std::size_t SalaEnPython::cuantos() {
    std::lock_guard bloqueo(mutex_);
    return eventos_.size();
}

std::string SalaEnPython::errores() const {
    return comun::pruebas::leer_todo(carpeta_ / "errores");
}

}  // namespace impresora::pruebas
