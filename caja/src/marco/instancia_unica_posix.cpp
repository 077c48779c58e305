#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "caja/src/marco/arranque.hpp"
#include "caja/src/marco/instancia_unica.hpp"
#include "comun/carpetas.hpp"
#include "comun/descriptor.hpp"
#include "comun/error_del_sistema.hpp"
#include "comun/panico.hpp"

namespace caja::marco {

namespace {

constexpr size_t TAMANO_MAXIMO = 1 << 20;
// A start that says nothing for this long is not waited for.
constexpr int ESPERA_MS = 2000;

using comun::Descriptor;

std::expected<std::pair<sockaddr_un, socklen_t>, std::string> direccion(
    const std::filesystem::path& ruta) {
    sockaddr_un direccion{};
    direccion.sun_family = AF_UNIX;
    const std::string& texto = ruta.native();
    if (texto.empty() || texto.size() >= sizeof(direccion.sun_path)) {
        return std::unexpected(
            fmt::format("the single-instance socket's path is too long: {}", texto));
    }
    std::memcpy(direccion.sun_path, texto.data(), texto.size());
    return std::pair{direccion,
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + texto.size() + 1)};
}

// A folder only this user can enter: a folder of ours that nobody else may search or write.
bool es_solo_del_usuario(const char* ruta) {
    struct stat datos {};
    return ::stat(ruta, &datos) == 0 && S_ISDIR(datos.st_mode) && datos.st_uid == ::geteuid() &&
           (datos.st_mode & 077) == 0;
}

// Held while a start looks for the running copy and, finding none, takes its place: two starts
// at once cannot both decide that the socket file is stale and both bind.
std::expected<Descriptor, std::string> cerrar_el_paso(const std::filesystem::path& ruta) {
    std::filesystem::path cerrojo = ruta;
    cerrojo += ".cerrojo";
    Descriptor descriptor = comun::abrir_descriptor(cerrojo, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (!descriptor.valido()) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    int resultado;
    do {
        resultado = ::flock(descriptor.numero(), LOCK_EX);
    } while (resultado != 0 && errno == EINTR);
    if (resultado != 0) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    return descriptor;
}

std::optional<uid_t> usuario_del_otro_lado(int descriptor) {
    ucred credenciales{};
    socklen_t largo = sizeof(credenciales);
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credenciales, &largo) != 0) {
        return std::nullopt;
    }
    return credenciales.uid;
}

bool esperar_datos(int descriptor, short eventos, std::chrono::steady_clock::time_point limite) {
    for (;;) {
        auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
            limite - std::chrono::steady_clock::now());
        if (falta.count() <= 0) {
            return false;
        }
        pollfd espera{.fd = descriptor, .events = eventos, .revents = 0};
        int listos = ::poll(&espera, 1, static_cast<int>(falta.count()));
        if (listos > 0) {
            return true;
        }
        if (listos < 0 && errno != EINTR) {
            return false;
        }
    }
}

// Everything the other side sends until it closes its end, within the time limit.
std::optional<std::string> leer_hasta_el_final(int descriptor) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ESPERA_MS);
    std::string recibido;
    char bloque[4096];
    for (;;) {
        if (!esperar_datos(descriptor, POLLIN, limite)) {
            return std::nullopt;
        }
        ssize_t leidos = ::recv(descriptor, bloque, sizeof(bloque), 0);
        if (leidos == 0) {
            return recibido;
        }
        if (leidos < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        recibido.append(bloque, static_cast<size_t>(leidos));
        if (recibido.size() > TAMANO_MAXIMO) {
            return std::nullopt;
        }
    }
}

// Hands the start over to the copy listening on the connected socket, and waits (briefly) for
// it to close its end, which it does once it has read everything.
std::expected<void, std::string> entregar(int descriptor, const SegundoArranque& propio) {
    auto usuario = usuario_del_otro_lado(descriptor);
    if (!usuario || *usuario != ::getuid()) {
        return std::unexpected(
            std::string("the single-instance socket is held by another user's process"));
    }
    if (auto enviado = comun::enviar_todo(descriptor, empaquetar(propio)); !enviado) {
        return enviado;
    }
    ::shutdown(descriptor, SHUT_WR);
    (void)leer_hasta_el_final(descriptor);
    return {};
}

}  // namespace

std::expected<std::filesystem::path, std::string> ruta_de_la_guardia(
    std::string_view identificador) {
    const char* ejecucion = std::getenv("XDG_RUNTIME_DIR");
    if (ejecucion != nullptr && ejecucion[0] == '/' && es_solo_del_usuario(ejecucion)) {
        return std::filesystem::path(ejecucion) / fmt::format("{}.instancia-unica", identificador);
    }
    std::error_code error;
    std::filesystem::path temporal = std::filesystem::temp_directory_path(error);
    std::filesystem::path propia =
        (error ? std::filesystem::path("/tmp") : temporal) /
        fmt::format("{}.{}", identificador, static_cast<unsigned>(::geteuid()));
    if (auto preparada = comun::crear_carpeta_privada(propia); !preparada) {
        return std::unexpected(preparada.error());
    }
    return propia / "instancia-unica";
}

std::expected<std::variant<std::unique_ptr<GuardiaDeInstancia>, GuardiaDeInstancia::Entregado>,
              std::string>
GuardiaDeInstancia::tomar(const std::filesystem::path& ruta, const SegundoArranque& propio,
                          AlRecibir al_recibir) {
    auto socket_en = direccion(ruta);
    if (!socket_en) {
        return std::unexpected(socket_en.error());
    }
    const auto& [direccion_del_socket, largo] = *socket_en;
    const auto* generica = reinterpret_cast<const sockaddr*>(&direccion_del_socket);
    auto paso = cerrar_el_paso(ruta);
    if (!paso) {
        return std::unexpected(paso.error());
    }
    Descriptor cliente(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!cliente.valido()) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    if (::connect(cliente.numero(), generica, largo) == 0) {
        auto entregado = entregar(cliente.numero(), propio);
        if (!entregado) {
            return std::unexpected(entregado.error());
        }
        return Entregado{};
    }
    // Nobody listens: no file yet, or one left by a copy that has ended, which goes.
    if ((errno != ECONNREFUSED && errno != ENOENT) ||
        (::unlink(ruta.c_str()) != 0 && errno != ENOENT)) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    Descriptor servidor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!servidor.valido() || ::bind(servidor.numero(), generica, largo) != 0 ||
        ::listen(servidor.numero(), 16) != 0) {
        return std::unexpected(comun::texto_del_ultimo_error());
    }
    return std::unique_ptr<GuardiaDeInstancia>(
        new GuardiaDeInstancia(servidor.soltar(), std::move(al_recibir)));
}

GuardiaDeInstancia::GuardiaDeInstancia(int descriptor, AlRecibir al_recibir)
    : descriptor_(descriptor), al_recibir_(std::move(al_recibir)) {
    hilo_ = std::thread([this] { comun::ejecutar_protegido([this] { atender(); }); });
}

GuardiaDeInstancia::~GuardiaDeInstancia() {
    // Wakes the accept below, which then fails and ends the thread.
    ::shutdown(descriptor_, SHUT_RDWR);
    if (hilo_.joinable()) {
        hilo_.join();
    }
    ::close(descriptor_);
}

void GuardiaDeInstancia::atender() {
    for (;;) {
        Descriptor conexion(::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC));
        if (!conexion.valido()) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        // The folder already keeps other users out; the check stays, so that a folder with
        // looser rights than it should have cannot hand the window to them.
        auto usuario = usuario_del_otro_lado(conexion.numero());
        if (!usuario || *usuario != ::getuid()) {
            continue;
        }
        auto recibido = leer_hasta_el_final(conexion.numero());
        if (!recibido) {
            continue;
        }
        auto arranque = desempaquetar(*recibido);
        if (arranque && al_recibir_) {
            al_recibir_(std::move(*arranque));
        }
    }
}

}  // namespace caja::marco
