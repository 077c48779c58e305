#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "comun/archivos.hpp"
#include "comun/error_del_sistema.hpp"

namespace comun {

namespace {

// A descriptor closed when its scope ends.
class Descriptor {
  public:
    explicit Descriptor(int numero) : numero_(numero) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (numero_ >= 0) {
            ::close(numero_);
        }
    }
    int numero() const { return numero_; }
    bool valido() const { return numero_ >= 0; }

  private:
    int numero_;
};

int abrir(const std::filesystem::path& ruta, int banderas, mode_t modo = 0) {
    int numero;
    do {
        numero = ::open(ruta.c_str(), banderas | O_CLOEXEC, modo);
    } while (numero < 0 && errno == EINTR);
    return numero;
}

std::expected<void, std::string> escribir_todo(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t escritos = ::write(descriptor, bytes.data(), bytes.size());
        if (escritos < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(texto_del_ultimo_error());
        }
        if (escritos == 0) {
            return std::unexpected(texto_de_error_del_sistema(EIO));
        }
        bytes.remove_prefix(static_cast<std::size_t>(escritos));
    }
    return {};
}

std::expected<void, std::string> a_disco(int descriptor) {
    if (::fsync(descriptor) != 0) {
        return std::unexpected(texto_del_ultimo_error());
    }
    return {};
}

// Once the rename is done the new content is what every reader sees; flushing the folder only
// makes the rename survive a power cut, so its failure cannot undo anything and is not reported.
void carpeta_a_disco(const std::filesystem::path& ruta) {
    std::filesystem::path carpeta = ruta.parent_path();
    Descriptor descriptor(abrir(carpeta.empty() ? "." : carpeta, O_RDONLY | O_DIRECTORY));
    if (descriptor.valido()) {
        ::fsync(descriptor.numero());
    }
}

enum class Espera { Ninguna, Disco };

std::expected<void, std::string> escribir_en(const std::filesystem::path& ruta,
                                             std::string_view contenido, Espera espera) {
    Descriptor descriptor(abrir(ruta, O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (!descriptor.valido()) {
        return std::unexpected(texto_del_ultimo_error());
    }
    auto escrito = escribir_todo(descriptor.numero(), contenido);
    if (!escrito || espera == Espera::Ninguna) {
        return escrito;
    }
    return a_disco(descriptor.numero());
}

}  // namespace

std::expected<void, std::string> escribir_archivo(const std::filesystem::path& ruta,
                                                  std::string_view contenido) {
    return escribir_en(ruta, contenido, Espera::Ninguna);
}

std::expected<void, std::string> escribir_reemplazando(const std::filesystem::path& ruta,
                                                       const std::filesystem::path& temporal,
                                                       std::string_view contenido) {
    if (auto escrito = escribir_en(temporal, contenido, Espera::Disco); !escrito) {
        return escrito;
    }
    if (::rename(temporal.c_str(), ruta.c_str()) != 0) {
        return std::unexpected(texto_del_ultimo_error());
    }
    carpeta_a_disco(ruta);
    return {};
}

std::expected<void, std::string> quitar_archivo(const std::filesystem::path& ruta) {
    if (::unlink(ruta.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(texto_del_ultimo_error());
    }
    return {};
}

}  // namespace comun
