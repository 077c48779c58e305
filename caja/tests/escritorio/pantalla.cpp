/*
 * Sets up a throwaway X desktop for tests. It starts Xvfb and reads its display number from a
 * pipe, then starts a session dbus-daemon from a generated config and reads its address the same
 * way. It then starts openbox on that display and blocks until openbox has claimed the root
 * window. The three child pids are kept so the destructor can stop them and remove the config
 * file. A failure at any step stops the children already started before throwing.
 */
#include "caja/tests/escritorio/pantalla.hpp"

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace caja::marco::prueba {

namespace {

// Takes the arguments by value so the char pointers in argv stay valid until the spawn returns.
// posix_spawnp searches PATH for argv[0]; a non-zero result throws, otherwise the child's pid is
// returned.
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

// Pids of zero or less, including the -1 of a member never launched, are skipped, since kill with
// 0 or -1 would signal a whole group or every process. The child is then reaped so no zombie
// remains, and its status is discarded.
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
    // The static lambda runs once per process, so the constructor and the destructor see the same
    // path. mkstemp makes the name unique by rewriting the XXXXXX suffix in place, and its
    // descriptor is closed because the content goes in through ofstream.
    static const std::string ruta = [] {
        std::string plantilla =
            (std::filesystem::temp_directory_path() / "vorbel-bus-XXXXXX").string();
        int descriptor = ::mkstemp(plantilla.data());
        if (descriptor < 0) {
            throw std::runtime_error("mkstemp");
        }
        ::close(descriptor);
        // The bus listens on a Unix socket under /tmp, authenticates by peer credentials and lets
        // any connection own any name and send anywhere.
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
    // The pipe has no O_CLOEXEC, so its write end survives into the child, which is told the
    // number.
    int tubo[2];
    if (::pipe(tubo) != 0) {
        throw std::runtime_error("pipe");
    }
    // The marker is replaced by the write end's number. With write end 7, "@FD" becomes "7" and
    // "--print-address=@FD" becomes "--print-address=7".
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
    // Only the write end is left in the child.
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    pid = lanzar(argumentos, &acciones, environ);
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    std::string linea;
    char c;
    // Reads one byte at a time so nothing past the newline is taken. An empty result means the
    // child wrote nothing before closing or exiting.
    while (::read(tubo[0], &c, 1) == 1 && c != '\n') {
        linea += c;
    }
    ::close(tubo[0]);
    return linea;
}

// Waits until a window manager manages the display: it names itself on the root window
// (_NET_SUPPORTING_WM_CHECK) once it does.
bool esperar_al_gestor(const std::string& pantalla, std::chrono::milliseconds limite) {
    Display* conexion = XOpenDisplay(pantalla.c_str());
    if (conexion == nullptr) {
        return false;
    }
    Window raiz = DefaultRootWindow(conexion);
    Atom marca = XInternAtom(conexion, "_NET_SUPPORTING_WM_CHECK", False);
    // Changes of the root window's properties come as events from here on.
    XSelectInput(conexion, raiz, PropertyChangeMask);
    auto presente = [&] {
        Atom tipo = None;
        int formato = 0;
        unsigned long elementos = 0;
        unsigned long resto = 0;
        unsigned char* datos = nullptr;
        // Reads at most one item. An absent property leaves tipo as None; any returned buffer is
        // freed either way.
        int leido = XGetWindowProperty(conexion, raiz, marca, 0, 1, False, AnyPropertyType, &tipo,
                                       &formato, &elementos, &resto, &datos);
        if (datos != nullptr) {
            XFree(datos);
        }
        return leido == Success && tipo != None;
    };
    auto hasta = std::chrono::steady_clock::now() + limite;
    bool presente_ya = false;
    // Looks, then either drains events and looks again or sleeps on the connection's socket for
    // the time left. The result is whatever the last look found.
    while (!(presente_ya = presente()) && std::chrono::steady_clock::now() < hasta) {
        // An event already read means the root changed after the look above: look again.
        if (XPending(conexion) > 0) {
            // Events only serve to wake the loop; their content is discarded.
            while (XPending(conexion) > 0) {
                XEvent evento;
                XNextEvent(conexion, &evento);
            }
            continue;
        }
        auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(
            hasta - std::chrono::steady_clock::now());
        pollfd espera{.fd = ConnectionNumber(conexion), .events = POLLIN, .revents = 0};
        ::poll(&espera, 1, static_cast<int>(std::max<std::int64_t>(queda.count(), 0)));
    }
    XCloseDisplay(conexion);
    return presente_ya;
}

}  // namespace

Pantalla::Pantalla() {
    // -displayfd makes Xvfb write its display number on the given descriptor once it is ready.
    std::string numero = lanzar_y_leer_linea(
        xvfb_, {"Xvfb", "-displayfd", "@FD", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        "@FD");
    if (numero.empty()) {
        detener(xvfb_);
        throw std::runtime_error("Xvfb no dio pantalla");
    }
    // A line of "5" gives ":5".
    nombre_ = ":" + numero;
    // --nofork keeps the daemon as the spawned pid, so detener stops the daemon itself.
    bus_ = lanzar_y_leer_linea(dbus_,
                               {"dbus-daemon", "--config-file=" + configuracion_del_bus(),
                                "--nofork", "--print-address=@FD"},
                               "@FD");
    if (bus_.empty()) {
        detener(xvfb_);
        detener(dbus_);
        throw std::runtime_error("dbus-daemon no dio bus");
    }

    // The environment is copied with DISPLAY replaced so openbox opens the new display. entorno
    // points into these strings, so they must outlive the spawn.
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
    // openbox prints no ready line, so its readiness is judged from the root window below.
    gestor_ = lanzar({"openbox", "--sm-disable"}, nullptr, entorno.data());
    // Windows mapped before the window manager has taken the screen would start unmanaged.
    if (!esperar_al_gestor(nombre_, std::chrono::seconds(30))) {
        detener(gestor_);
        detener(dbus_);
        detener(xvfb_);
        throw std::runtime_error("openbox no tomó la pantalla");
    }
}

// The children are stopped in the reverse order of their start.
Pantalla::~Pantalla() {
    detener(gestor_);
    detener(dbus_);
    detener(xvfb_);
    std::error_code ignorado;
    // The error_code overload keeps a missing file from throwing out of the destructor.
    std::filesystem::remove(configuracion_del_bus(), ignorado);
}

}  // namespace caja::marco::prueba
