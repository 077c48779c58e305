#pragma once

// A private CUPS scheduler for one test: its own folder, configuration and local socket, started
// in the fixture and stopped with it. It never touches the machine's own scheduler, and several
// test processes may each run one at once.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "impresora/src/cups/cliente_cups.hpp"

extern char** environ;

namespace impresora::pruebas {

inline std::string leer_archivo_de_prueba(const std::filesystem::path& ruta) {
    std::ifstream archivo(ruta, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(archivo), {});
}

// The full path of a system program: CUPS keeps its tools in sbin, which a test's PATH may lack.
inline std::string buscar_programa(const std::string& nombre) {
    std::string carpetas = "/usr/sbin:/usr/bin:/sbin:/bin";
    if (const char* path = std::getenv("PATH")) {
        carpetas = std::string(path) + ":" + carpetas;
    }
    std::size_t inicio = 0;
    while (inicio <= carpetas.size()) {
        std::size_t fin = carpetas.find(':', inicio);
        if (fin == std::string::npos) {
            fin = carpetas.size();
        }
        std::filesystem::path candidato =
            std::filesystem::path(carpetas.substr(inicio, fin - inicio)) / nombre;
        if (access(candidato.c_str(), X_OK) == 0) {
            return candidato.string();
        }
        inicio = fin + 1;
    }
    throw std::runtime_error("no está el programa " + nombre);
}

// Starts a program with extra environment variables (they take precedence) and its output in
// the file salida; returns its process id.
inline pid_t lanzar_programa(const std::vector<std::string>& argumentos,
                             const std::vector<std::string>& entorno_extra,
                             const std::filesystem::path& salida) {
    std::vector<char*> argv;
    for (const std::string& argumento : argumentos) {
        argv.push_back(const_cast<char*>(argumento.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : entorno_extra) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    for (char** variable = environ; *variable != nullptr; ++variable) {
        envp.push_back(*variable);
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 1, salida.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&acciones, 1, 2);
    posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
    const std::string programa = buscar_programa(argumentos.front());
    pid_t hijo = -1;
    int error = posix_spawn(&hijo, programa.c_str(), &acciones, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "posix_spawn " + programa);
    }
    return hijo;
}

// Runs a program to its end and returns its exit status.
inline int ejecutar_programa(const std::vector<std::string>& argumentos,
                             const std::vector<std::string>& entorno_extra,
                             const std::filesystem::path& salida) {
    pid_t hijo = lanzar_programa(argumentos, entorno_extra, salida);
    int estado = 0;
    while (waitpid(hijo, &estado, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
}

class CupsdDePrueba {
  public:
    struct Opciones {
        // The scheduler refuses every Cancel-Job ("Forbidden"), as it does to a user who may not
        // cancel the job.
        bool cancelar_prohibido = false;
        // Backends of the test's own, by scheme: the program's text. A queue whose device is
        // "SCHEME:/..." runs it.
        std::vector<std::pair<std::string, std::string>> backends = {};
    };

    CupsdDePrueba() : CupsdDePrueba(Opciones{}) {}
    explicit CupsdDePrueba(Opciones opciones) {
        crear_carpeta();
        configurar(opciones);
        instalar_backends(opciones.backends);
        arrancar();
    }
    CupsdDePrueba(const CupsdDePrueba&) = delete;
    CupsdDePrueba& operator=(const CupsdDePrueba&) = delete;
    ~CupsdDePrueba() {
        detener();
        std::error_code ignorado;
        std::filesystem::remove_all(carpeta_, ignorado);
    }

    const std::filesystem::path& carpeta() const { return carpeta_; }
    std::string socket() const { return (carpeta_ / "cups.sock").string(); }
    cups::ServidorCups servidor() const { return cups::ServidorCups::del_socket(socket()); }
    // For the CUPS command-line tools and anything else that reads it.
    std::string variable_cups_server() const { return "CUPS_SERVER=" + socket(); }

    // Runs a CUPS tool against this scheduler; throws with its output when it fails.
    void orden(const std::vector<std::string>& argumentos) const {
        std::filesystem::path salida = carpeta_ / "orden.salida";
        std::filesystem::remove(salida);
        int estado = ejecutar_programa(argumentos, {variable_cups_server()}, salida);
        if (estado != 0) {
            throw std::runtime_error(argumentos.front() + " terminó con " + std::to_string(estado) +
                                     ": " + leer_archivo_de_prueba(salida));
        }
    }

    // A raw queue: the bytes of a job reach the device unchanged.
    void agregar_cola(const std::string& nombre, const std::string& dispositivo) const {
        orden({"lpadmin", "-p", nombre, "-E", "-v", dispositivo, "-m", "raw"});
    }
    void quitar_cola(const std::string& nombre) const { orden({"lpadmin", "-x", nombre}); }
    void predeterminar(const std::string& nombre) const { orden({"lpadmin", "-d", nombre}); }
    void deshabilitar(const std::string& nombre) const { orden({"cupsdisable", nombre}); }
    void habilitar(const std::string& nombre) const { orden({"cupsenable", nombre}); }
    void rechazar(const std::string& nombre) const { orden({"cupsreject", nombre}); }

    // Starts the scheduler again after `detener`, on the same folder and socket.
    void arrancar() {
        if (pid_ > 0) {
            return;
        }
        const std::filesystem::path salida = carpeta_ / "cupsd.salida";
        pid_ = lanzar_programa({"cupsd", "-f", "-c", (carpeta_ / "cupsd.conf").string(), "-s",
                                (carpeta_ / "cups-files.conf").string()},
                               {}, salida);
        esperar_socket(salida);
    }

    // Stops the scheduler before the fixture ends; the folder stays until then.
    void detener() {
        if (pid_ <= 0) {
            return;
        }
        kill(pid_, SIGTERM);
        auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int estado = 0;
        while (waitpid(pid_, &estado, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > limite) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &estado, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }

    // The scheduler's own log, for failure messages.
    std::string registro() const { return leer_archivo_de_prueba(carpeta_ / "error_log"); }

  private:
    void crear_carpeta() {
        std::string plantilla =
            (std::filesystem::temp_directory_path() / "vorbel-cupsd-XXXXXX").string();
        if (mkdtemp(plantilla.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        carpeta_ = plantilla;
    }

    // The same configuration as the Windows tests' scheduler, from the one script that writes it.
    void configurar(const Opciones& opciones) const {
        std::vector<std::string> argumentos = {CONFIGURAR_CUPSD, carpeta_.string()};
        if (opciones.cancelar_prohibido) {
            argumentos.push_back("--cancelar-prohibido");
        }
        const std::filesystem::path salida = carpeta_ / "configuracion.salida";
        if (ejecutar_programa(argumentos, {}, salida) != 0) {
            throw std::runtime_error("no se pudo configurar cupsd: " +
                                     leer_archivo_de_prueba(salida));
        }
    }

    // cupsd runs a queue's backend from ServerBin/backend: with backends of its own, the
    // scheduler gets a ServerBin of its own that shows the system's programs beside them.
    void instalar_backends(const std::vector<std::pair<std::string, std::string>>& backends) const {
        if (backends.empty()) {
            return;
        }
        const std::filesystem::path sistema = "/usr/lib/cups";
        const std::filesystem::path propia = carpeta_ / "bin";
        std::filesystem::create_directories(propia / "backend");
        for (const auto& entrada : std::filesystem::directory_iterator(sistema)) {
            if (entrada.path().filename() != "backend") {
                std::filesystem::create_symlink(entrada.path(), propia / entrada.path().filename());
            }
        }
        for (const auto& entrada : std::filesystem::directory_iterator(sistema / "backend")) {
            std::filesystem::create_symlink(entrada.path(),
                                            propia / "backend" / entrada.path().filename());
        }
        for (const auto& [esquema, programa] : backends) {
            const std::filesystem::path ruta = propia / "backend" / esquema;
            std::ofstream(ruta, std::ios::binary) << programa;
            std::filesystem::permissions(
                ruta, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                          std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                          std::filesystem::perms::others_exec);
        }
        std::ofstream(carpeta_ / "cups-files.conf", std::ios::app)
            << "ServerBin " << propia.string() << "\n";
    }

    void esperar_socket(const std::filesystem::path& salida) {
        auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limite) {
            int estado = 0;
            if (waitpid(pid_, &estado, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error(
                    "cupsd terminó al arrancar: " + leer_archivo_de_prueba(salida) + registro());
            }
            if (acepta_conexiones()) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error("cupsd no abrió su socket: " + registro());
    }

    bool acepta_conexiones() const {
        int conector = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un direccion{};
        direccion.sun_family = AF_UNIX;
        std::string ruta = socket();
        std::strncpy(direccion.sun_path, ruta.c_str(), sizeof direccion.sun_path - 1);
        bool conectado =
            ::connect(conector, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) == 0;
        ::close(conector);
        return conectado;
    }

    std::filesystem::path carpeta_;
    pid_t pid_ = -1;
};

}  // namespace impresora::pruebas
