#include "caja/tests/escritorio/pantalla.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace caja::marco::prueba {

namespace {

pid_t lanzar(std::vector<std::string> argumentos, const posix_spawn_file_actions_t* acciones,
             char** entorno) {
    std::vector<char*> argv;
    for (std::string& argumento : argumentos) {
        argv.push_back(argumento.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], acciones, nullptr, argv.data(), entorno) != 0) {
        throw std::runtime_error("no se pudo lanzar " + argumentos[0]);
    }
    return pid;
}

void detener(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
}

// A session bus that starts no services: an activated service (the accessibility bus, for one)
// would outlive the session and keep the test's output open.
std::string configuracion_del_bus() {
    static const std::string ruta = [] {
        std::string plantilla =
            (std::filesystem::temp_directory_path() / "vorbel-bus-XXXXXX").string();
        int descriptor = ::mkstemp(plantilla.data());
        if (descriptor < 0) {
            throw std::runtime_error("mkstemp");
        }
        ::close(descriptor);
        std::ofstream(plantilla) << R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
        return plantilla;
    }();
    return ruta;
}

// Starts a program that writes one line on the descriptor it is told of once it is ready, and
// returns that line.
std::string lanzar_y_leer_linea(pid_t& pid, std::vector<std::string> argumentos,
                                const std::string& marcador) {
    int tubo[2];
    if (::pipe(tubo) != 0) {
        throw std::runtime_error("pipe");
    }
    for (std::string& argumento : argumentos) {
        if (argumento == marcador) {
            argumento = std::to_string(tubo[1]);
        } else if (argumento.ends_with(marcador)) {
            argumento.replace(argumento.size() - marcador.size(), marcador.size(),
                              std::to_string(tubo[1]));
        }
    }
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    pid = lanzar(argumentos, &acciones, environ);
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    std::string linea;
    char c;
    while (::read(tubo[0], &c, 1) == 1 && c != '\n') {
        linea += c;
    }
    ::close(tubo[0]);
    return linea;
}

}  // namespace

Pantalla::Pantalla() {
    std::string numero = lanzar_y_leer_linea(
        xvfb_, {"Xvfb", "-displayfd", "@FD", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        "@FD");
    if (numero.empty()) {
        detener(xvfb_);
        throw std::runtime_error("Xvfb no dio pantalla");
    }
    nombre_ = ":" + numero;
    bus_ = lanzar_y_leer_linea(dbus_,
                               {"dbus-daemon", "--config-file=" + configuracion_del_bus(),
                                "--nofork", "--print-address=@FD"},
                               "@FD");
    if (bus_.empty()) {
        detener(xvfb_);
        detener(dbus_);
        throw std::runtime_error("dbus-daemon no dio bus");
    }

    std::vector<std::string> entorno_texto;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string texto = *variable;
        if (!texto.starts_with("DISPLAY=")) {
            entorno_texto.push_back(texto);
        }
    }
    entorno_texto.push_back("DISPLAY=" + nombre_);
    std::vector<char*> entorno;
    for (std::string& texto : entorno_texto) {
        entorno.push_back(texto.data());
    }
    entorno.push_back(nullptr);
    gestor_ = lanzar({"openbox", "--sm-disable"}, nullptr, entorno.data());
    // The window manager takes a moment to claim the screen; windows mapped before that are
    // still managed once it does.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

Pantalla::~Pantalla() {
    detener(gestor_);
    detener(dbus_);
    detener(xvfb_);
    std::error_code ignorado;
    std::filesystem::remove(configuracion_del_bus(), ignorado);
}

}  // namespace caja::marco::prueba
