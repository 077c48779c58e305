/*
 * Restarts the process on POSIX systems. The process's own arguments are read back from
 * /proc/self/cmdline. lanzar_de_nuevo spawns the path given by ruta_del_ejecutable with those
 * arguments and the current environment, closing every inherited descriptor above the standard
 * three. terminar_proceso flushes the C streams and leaves through _Exit.
 */
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "caja/src/marco/arranque.hpp"
#include "caja/src/marco/proceso.hpp"
#include "comun/error_del_sistema.hpp"

extern char** environ;

namespace caja::marco {

std::expected<std::vector<std::string>, std::string> argumentos_del_proceso() {
    std::ifstream archivo("/proc/self/cmdline", std::ios::binary);
    if (!archivo) {
        return std::unexpected(comun::texto_de_error_del_sistema(errno));
    }
    // cmdline holds each argument followed by a NUL, and the loop makes one string per piece:
    // "app\0-x\0" gives {"app", "-x"}, "a\0\0b\0" keeps the empty argument between them, and a
    // last piece without a NUL is still kept.
    std::string todo{std::istreambuf_iterator<char>(archivo), std::istreambuf_iterator<char>()};
    std::vector<std::string> argumentos;
    size_t inicio = 0;
    while (inicio < todo.size()) {
        size_t fin = todo.find('\0', inicio);
        if (fin == std::string::npos) {
            fin = todo.size();
        }
        argumentos.emplace_back(todo, inicio, fin - inicio);
        inicio = fin + 1;
    }
    return argumentos;
}

std::expected<void, std::string> lanzar_de_nuevo() {
    auto ejecutable = ruta_del_ejecutable();
    if (!ejecutable) {
        return std::unexpected(ejecutable.error());
    }
    auto argumentos = argumentos_del_proceso();
    if (!argumentos) {
        return std::unexpected(argumentos.error());
    }
    // argv points into the strings of argumentos, so they must stay alive until posix_spawn
    // returns; the trailing null ends the list as exec requires.
    std::vector<char*> argv;
    for (std::string& argumento : *argumentos) {
        argv.push_back(argumento.data());
    }
    argv.push_back(nullptr);
    // The new copy inherits no descriptor but the standard three: one it kept would hold the
    // browser profile's lock, which it then waits for itself.
    posix_spawn_file_actions_t acciones;
    if (int error = ::posix_spawn_file_actions_init(&acciones); error != 0) {
        return std::unexpected(comun::texto_de_error_del_sistema(error));
    }
    pid_t hijo = 0;
    int error = ::posix_spawn_file_actions_addclosefrom_np(&acciones, 3);
    if (error == 0) {
        // Spawning is tried only when the close action was added, and the file actions are
        // destroyed either way; the child is never waited for.
        error = ::posix_spawn(&hijo, ejecutable->c_str(), &acciones, nullptr, argv.data(), environ);
    }
    ::posix_spawn_file_actions_destroy(&acciones);
    if (error != 0) {
        return std::unexpected(comun::texto_de_error_del_sistema(error));
    }
    return {};
}

void terminar_proceso(int codigo) {
    // fflush(nullptr) flushes every open output stream, because _Exit skips the flushing that exit
    // would do.
    std::fflush(nullptr);
    std::_Exit(codigo);
}

}  // namespace caja::marco
