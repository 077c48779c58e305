/*
 * Starts a program as its own process with posix_spawn, in a given folder. The program path is its
 * first argument, and it inherits only the standard three descriptors. The owner execute
 * permission is added first when the file lacks it, and the child is not waited for. The
 * executable's own path comes from the /proc/self/exe link.
 */
#include <spawn.h>
#include <sys/stat.h>

#include <cerrno>

#include "comun/error_del_sistema.hpp"
#include "impresora/src/actualizador/proceso.hpp"

extern char** environ;

namespace impresora::actualizador {

namespace {

// Owns a posix_spawn file-actions object and destroys it only when init succeeded; the caller
// reports a failed init as ENOMEM.
class AccionesDeArranque {
  public:
    AccionesDeArranque() { valido_ = posix_spawn_file_actions_init(&acciones_) == 0; }
    AccionesDeArranque(const AccionesDeArranque&) = delete;
    AccionesDeArranque& operator=(const AccionesDeArranque&) = delete;
    ~AccionesDeArranque() {
        if (valido_) {
            posix_spawn_file_actions_destroy(&acciones_);
        }
    }
    bool valido() const { return valido_; }
    posix_spawn_file_actions_t* get() { return &acciones_; }

  private:
    posix_spawn_file_actions_t acciones_{};
    bool valido_ = false;
};

}  // namespace

std::expected<void, std::string> arrancar_programa(const std::filesystem::path& programa,
                                                   const std::vector<std::string>& argumentos,
                                                   const std::filesystem::path& carpeta) {
    // A file written by the download has no execute permission, and Linux will not start it
    // without one.
    struct stat datos {};
    if (::stat(programa.c_str(), &datos) != 0) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    // Only the owner's execute bit is added to the mode that stat read, and a file its owner can
    // already execute is left untouched.
    if ((datos.st_mode & S_IXUSR) == 0 && ::chmod(programa.c_str(), datos.st_mode | S_IXUSR) != 0) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    AccionesDeArranque acciones;
    if (!acciones.valido()) {
        return std::unexpected(comun::texto_de_error_del_sistema(ENOMEM));
    }
    if (const int error = posix_spawn_file_actions_addchdir_np(acciones.get(), carpeta.c_str());
        error != 0) {
        return std::unexpected(comun::texto_de_error_del_sistema(error));
    }
    // The installer takes over from this program: it inherits none of its descriptors (the
    // browser profile's lock among them) beyond the standard three.
    if (const int error = posix_spawn_file_actions_addclosefrom_np(acciones.get(), 3); error != 0) {
        return std::unexpected(comun::texto_de_error_del_sistema(error));
    }
    // argv is the program path, then copies of the arguments, then a null pointer. The copies are
    // made because posix_spawn takes non-const char pointers.
    std::string nombre = programa.string();
    std::vector<char*> lista;
    lista.push_back(nombre.data());
    std::vector<std::string> copias = argumentos;
    for (std::string& argumento : copias) {
        lista.push_back(argumento.data());
    }
    lista.push_back(nullptr);
    // The child's id is not used afterwards: the installer runs on without being waited for.
    pid_t proceso = 0;
    if (const int error =
            posix_spawn(&proceso, nombre.c_str(), acciones.get(), nullptr, lista.data(), environ);
        error != 0) {
        return std::unexpected(comun::texto_de_error_del_sistema(error));
    }
    return {};
}

std::optional<std::filesystem::path> ruta_del_ejecutable() {
    std::error_code error;
    std::filesystem::path ruta = std::filesystem::read_symlink("/proc/self/exe", error);
    // A link that cannot be read, or an empty result, gives none.
    if (error || ruta.empty()) {
        return std::nullopt;
    }
    return ruta;
}

}  // namespace impresora::actualizador
