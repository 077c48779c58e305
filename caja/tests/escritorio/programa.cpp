/*
 * Runs the program under test as a child whose standard output goes into a pipe, and offers waits
 * on that output and on its exit. A background thread splits the pipe into lines kept in lineas_,
 * each with a tomadas_ flag, and wakes waiters through aviso_. mutex_ guards the lines, the flags,
 * cerrada_ and parar_. esperar_linea hands each matching line out once, and esperar_fin reaps the
 * child and caches its code in codigo_. Two free helpers read /proc: one finds the WebKit web
 * processes below a pid, the other counts a process's threads.
 */
#include "caja/tests/escritorio/programa.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#ifndef PROGRAMA_DE_PRUEBA
#error "PROGRAMA_DE_PRUEBA names the test program"
#endif

namespace caja::marco::prueba {

// An empty ejecutable means PROGRAMA_DE_PRUEBA, which also becomes argv[0]. The child's
// environment is exactly the given list; nothing is inherited.
Programa::Programa(std::vector<std::string> argumentos, std::vector<std::string> entorno,
                   std::string carpeta, std::string ejecutable) {
    if (ejecutable.empty()) {
        ejecutable = PROGRAMA_DE_PRUEBA;
    }
    int tubo[2];
    // O_CLOEXEC keeps both ends out of other children. The dup2 onto standard output yields a
    // descriptor without the flag, so the child can still write there.
    if (::pipe2(tubo, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
    if (!carpeta.empty()) {
        // The child starts in carpeta; an empty carpeta leaves it in the parent's working
        // directory.
        posix_spawn_file_actions_addchdir_np(&acciones, carpeta.c_str());
    }
    argumentos.insert(argumentos.begin(), ejecutable);
    std::vector<char*> argv;
    for (std::string& argumento : argumentos) {
        argv.push_back(argumento.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : entorno) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    // The child leads a process group of its own, which a copy it restarts stays in: the end of
    // the fixture ends them all.
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    // A group id of 0 makes the child's own pid the group id, so -pid_ addresses the whole group.
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&atributos, 0);
    // posix_spawn does no PATH search, so ejecutable must be a path.
    int error =
        posix_spawn(&pid_, ejecutable.c_str(), &acciones, &atributos, argv.data(), envp.data());
    posix_spawnattr_destroy(&atributos);
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    if (error != 0) {
        ::close(tubo[0]);
        throw std::runtime_error("no se pudo lanzar el programa de prueba");
    }
    salida_ = tubo[0];
    lector_ = std::thread([this] { leer(); });
}

Programa::~Programa() {
    ::kill(-pid_, SIGKILL);
    if (!codigo_) {
        ::kill(pid_, SIGKILL);
        int estado = 0;
        ::waitpid(pid_, &estado, 0);
    }
    {
        std::lock_guard bloqueo(mutex_);
        // The reader checks parar_ at least every 100 ms, so join does not hang on a silent pipe.
        parar_ = true;
    }
    lector_.join();
    ::close(salida_);
}

void Programa::leer() {
    std::string pendiente;
    for (;;) {
        {
            std::lock_guard bloqueo(mutex_);
            if (parar_) {
                return;
            }
        }
        pollfd espera{.fd = salida_, .events = POLLIN, .revents = 0};
        // Timeouts and poll errors just go round again to recheck parar_.
        if (::poll(&espera, 1, 100) <= 0) {
            continue;
        }
        char bloque[4096];
        ssize_t leidos = ::read(salida_, bloque, sizeof(bloque));
        std::lock_guard bloqueo(mutex_);
        // A read of 0 means every writer has closed; -1 is treated the same way.
        if (leidos <= 0) {
            cerrada_ = true;
            aviso_.notify_all();
            return;
        }
        pendiente.append(bloque, static_cast<size_t>(leidos));
        size_t fin;
        // Chunks "lis" and then "to\nab" yield the line "listo" and keep "ab" pending. Text after
        // the last newline never becomes a line.
        while ((fin = pendiente.find('\n')) != std::string::npos) {
            lineas_.push_back(pendiente.substr(0, fin));
            tomadas_.push_back(false);
            pendiente.erase(0, fin + 1);
        }
        aviso_.notify_all();
    }
}

std::optional<std::string> Programa::esperar_linea(
    const std::function<bool(const std::string&)>& es, std::chrono::milliseconds limite) {
    std::unique_lock bloqueo(mutex_);
    std::optional<std::string> encontrada;
    // The predicate is checked before the first wait and on every wake. It marks the first untaken
    // match taken so later calls skip it. It stops once the output is closed, and returns nullopt
    // if nothing matched or time ran out.
    aviso_.wait_for(bloqueo, limite, [&] {
        for (size_t i = 0; i < lineas_.size(); ++i) {
            if (!tomadas_[i] && es(lineas_[i])) {
                tomadas_[i] = true;
                encontrada = lineas_[i];
                return true;
            }
        }
        return cerrada_;
    });
    return encontrada;
}

std::optional<std::string> Programa::esperar_linea(const std::string& exacta,
                                                   std::chrono::milliseconds limite) {
    return esperar_linea([&](const std::string& linea) { return linea == exacta; }, limite);
}

std::vector<std::string> Programa::lineas() const {
    std::lock_guard bloqueo(mutex_);
    // The copy includes lines already taken.
    return lineas_;
}

std::vector<std::string> Programa::lineas_que_empiezan(std::string_view inicio) const {
    std::vector<std::string> elegidas;
    for (const std::string& linea : lineas()) {
        if (linea.starts_with(inicio)) {
            elegidas.push_back(linea);
        }
    }
    return elegidas;
}

std::optional<int> Programa::esperar_fin(std::chrono::milliseconds limite) {
    if (codigo_) {
        return codigo_;
    }
    auto hasta = std::chrono::steady_clock::now() + limite;
    // Checks at least once even with a zero limit, then every 20 ms. A normal exit gives its
    // status and a signal gives the negated number, so SIGKILL gives -9.
    do {
        int estado = 0;
        if (::waitpid(pid_, &estado, WNOHANG) == pid_) {
            codigo_ = WIFEXITED(estado) ? WEXITSTATUS(estado) : -WTERMSIG(estado);
            return codigo_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < hasta);
    return std::nullopt;
}

bool Programa::esperar_cierre_de_la_salida(std::chrono::milliseconds limite) {
    std::unique_lock bloqueo(mutex_);
    // Returns true once the output has closed and false on timeout.
    return aviso_.wait_for(bloqueo, limite, [&] { return cerrada_; });
}

std::vector<pid_t> procesos_web_de(pid_t programa) {
    std::set<pid_t> propios = {programa};
    std::vector<pid_t> web;
    // Each pass takes in the children of those found so far, until none is new.
    for (bool crecio = true; crecio;) {
        crecio = false;
        for (const auto& entrada : std::filesystem::directory_iterator("/proc")) {
            std::string nombre = entrada.path().filename().string();
            if (nombre.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            pid_t pid = std::stoi(nombre);
            std::ifstream estado(entrada.path() / "stat");
            std::string linea;
            std::getline(estado, linea);
            // The command name sits in parentheses and may itself contain ')', so the last one is
            // used.
            size_t cierre = linea.rfind(')');
            if (cierre == std::string::npos || propios.contains(pid)) {
                continue;
            }
            // Skips ") " to reach the state letter and then the parent pid.
            std::istringstream resto(linea.substr(cierre + 2));
            char letra = 0;
            pid_t padre = 0;
            resto >> letra >> padre;
            if (!propios.contains(padre)) {
                continue;
            }
            propios.insert(pid);
            crecio = true;
            // The kernel keeps command names cut to 15 characters, hence the shortened name.
            if (linea.find("(WebKitWebProces") != std::string::npos) {
                web.push_back(pid);
            }
        }
    }
    return web;
}

std::size_t hilos_de(pid_t proceso) {
    std::error_code error;
    // Each entry under task is one thread. A process that is gone, or a directory that cannot be
    // opened, gives 0.
    std::filesystem::directory_iterator tareas("/proc/" + std::to_string(proceso) + "/task", error);
    if (error) {
        return 0;
    }
    return static_cast<std::size_t>(std::distance(tareas, std::filesystem::directory_iterator()));
}

}  // namespace caja::marco::prueba
