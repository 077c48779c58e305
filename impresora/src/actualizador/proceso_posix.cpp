#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "comun/descriptor.hpp"
#include "comun/error_del_sistema.hpp"
#include "impresora/src/actualizador/proceso.hpp"

extern char** environ;

namespace impresora::actualizador {

struct ProgramaAbierto::Abierto {
    std::filesystem::path ruta;
    comun::Descriptor descriptor;
};

namespace {

// What the started process needs, all made before the fork: between the fork and the exec only
// async-signal-safe calls are allowed (other threads may hold the allocator's locks).
struct Arranque {
    int programa;
    const char* carpeta;
    char* const* argumentos;
    int aviso;  // write end of the pipe that carries the errno of a failure
    int hasta;  // first descriptor number the system does not hand out
    sigset_t mascara;
};

[[noreturn]] void avisar_y_salir(int aviso, int error) {
    (void)!::write(aviso, &error, sizeof error);
    ::_exit(127);
}

// This program's signal handlers mean nothing to the installer.
void senales_por_omision() {
    for (int senal = 1; senal < NSIG; ++senal) {
        struct sigaction actual {};
        if (::sigaction(senal, nullptr, &actual) == 0 && actual.sa_handler != SIG_IGN &&
            actual.sa_handler != SIG_DFL) {
            struct sigaction omision {};
            omision.sa_handler = SIG_DFL;
            ::sigaction(senal, &omision, nullptr);
        }
    }
}

// Only standard input, output and error go on to the installer: everything else this process
// holds, whoever opened it and however (the window's libraries open files without
// close-on-exec), is closed by the exec.
void cerrar_al_ejecutar_desde_el_3(int hasta) {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    for (int descriptor = 3; descriptor < hasta; ++descriptor) {
        ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    }
}

[[noreturn]] void ejecutar(const Arranque& arranque) {
    senales_por_omision();
    if (::chdir(arranque.carpeta) != 0) {
        avisar_y_salir(arranque.aviso, errno);
    }
    cerrar_al_ejecutar_desde_el_3(arranque.hasta);
    ::sigprocmask(SIG_SETMASK, &arranque.mascara, nullptr);
    ::fexecve(arranque.programa, arranque.argumentos, environ);
    if (errno == ENOENT) {
        // A script: its interpreter reads it through /dev/fd, so the file has to stay open
        // across the exec (the kernel refuses to start it otherwise).
        ::fcntl(arranque.programa, F_SETFD, 0);
        ::fexecve(arranque.programa, arranque.argumentos, environ);
    }
    avisar_y_salir(arranque.aviso, errno);
}

// The first child only starts the installer and ends, so the installer is nobody's child here
// and nothing is left to wait for.
[[noreturn]] void desprender(const Arranque& arranque) {
    const pid_t instalador = ::_Fork();
    if (instalador < 0) {
        avisar_y_salir(arranque.aviso, errno);
    }
    if (instalador == 0) {
        ejecutar(arranque);
    }
    ::_exit(0);
}

void esperar_al_hijo(pid_t hijo) {
    while (::waitpid(hijo, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The errno a child sent before ending, or 0 when the pipe closed without one: the exec
// happened.
int error_del_hijo(int lectura) {
    int error = 0;
    ssize_t leidos;
    do {
        leidos = ::read(lectura, &error, sizeof error);
    } while (leidos < 0 && errno == EINTR);
    return leidos == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// Where the fallback of cerrar_al_ejecutar_desde_el_3 stops: the descriptor limit, which Linux
// keeps at most at fs.nr_open (2^20 unless raised).
int primer_descriptor_libre() {
    constexpr rlim_t kMaximo = rlim_t{1} << 20;
    struct rlimit limite {};
    if (::getrlimit(RLIMIT_NOFILE, &limite) != 0 || limite.rlim_cur > kMaximo) {
        return static_cast<int>(kMaximo);
    }
    return static_cast<int>(limite.rlim_cur);
}

}  // namespace

ProgramaAbierto::ProgramaAbierto(std::unique_ptr<Abierto> abierto) : abierto_(std::move(abierto)) {}
ProgramaAbierto::ProgramaAbierto(ProgramaAbierto&&) noexcept = default;
ProgramaAbierto& ProgramaAbierto::operator=(ProgramaAbierto&&) noexcept = default;
ProgramaAbierto::~ProgramaAbierto() = default;

std::expected<ProgramaAbierto, std::string> ProgramaAbierto::abrir(
    const std::filesystem::path& ruta) {
    // Not blocking, so a FIFO in its place cannot hold the open up.
    comun::Descriptor descriptor =
        comun::abrir_descriptor(ruta, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (!descriptor.valido()) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    struct stat datos {};
    if (::fstat(descriptor.numero(), &datos) != 0) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    if (!S_ISREG(datos.st_mode)) {
        return std::unexpected(
            comun::texto_de_error_del_sistema(S_ISDIR(datos.st_mode) ? EISDIR : EINVAL));
    }
    return ProgramaAbierto(
        std::make_unique<Abierto>(Abierto{.ruta = ruta, .descriptor = std::move(descriptor)}));
}

std::expected<std::string, std::string> ProgramaAbierto::leer() const {
    if (::lseek(abierto_->descriptor.numero(), 0, SEEK_SET) != 0) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    return comun::leer_todo(abierto_->descriptor.numero());
}

std::expected<void, std::string> ProgramaAbierto::arrancar(
    const std::vector<std::string>& argumentos, const std::filesystem::path& carpeta) const {
    const int programa = abierto_->descriptor.numero();
    // A file written by the download has no execute permission, and Linux will not start it
    // without one.
    struct stat datos {};
    if (::fstat(programa, &datos) != 0) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    if ((datos.st_mode & S_IXUSR) == 0 && ::fchmod(programa, datos.st_mode | S_IXUSR) != 0) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    std::string nombre = abierto_->ruta.string();
    std::vector<std::string> copias = argumentos;
    std::vector<char*> lista{nombre.data()};
    for (std::string& argumento : copias) {
        lista.push_back(argumento.data());
    }
    lista.push_back(nullptr);
    const std::string en_carpeta = carpeta.string();

    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    comun::Descriptor lectura(tubo[0]);
    comun::Descriptor escritura(tubo[1]);
    Arranque arranque{.programa = programa,
                      .carpeta = en_carpeta.c_str(),
                      .argumentos = lista.data(),
                      .aviso = escritura.numero(),
                      .hasta = primer_descriptor_libre(),
                      .mascara = {}};
    // No signal handler of this program may run in the child before its handlers are reset.
    sigset_t todas;
    sigfillset(&todas);
    ::pthread_sigmask(SIG_SETMASK, &todas, &arranque.mascara);
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        desprender(arranque);
    }
    const int error_del_fork = errno;
    ::pthread_sigmask(SIG_SETMASK, &arranque.mascara, nullptr);
    escritura.cerrar();
    if (hijo < 0) {
        return std::unexpected(comun::texto_de_error_del_sistema(error_del_fork));
    }
    esperar_al_hijo(hijo);
    if (const int error = error_del_hijo(lectura.numero()); error != 0) {
        return std::unexpected(comun::texto_de_error_del_sistema(error));
    }
    return {};
}

std::optional<std::filesystem::path> ruta_del_ejecutable() {
    std::error_code error;
    std::filesystem::path ruta = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || ruta.empty()) {
        return std::nullopt;
    }
    return ruta;
}

}  // namespace impresora::actualizador
