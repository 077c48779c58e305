#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fmt/format.h>

#include "caja/src/marco/arranque.hpp"
#include "caja/src/marco/instancia_unica.hpp"
#include "comun/error_del_sistema.hpp"
#include "comun/panico.hpp"

namespace caja::marco {

namespace {

constexpr size_t TAMANO_MAXIMO = 1 << 20;
// A start that says nothing for this long is not waited for.
constexpr int ESPERA_MS = 2000;

class Descriptor {
  public:
    explicit Descriptor(int valor = -1) : valor_(valor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (valor_ >= 0) {
            ::close(valor_);
        }
    }
    int get() const { return valor_; }
    int soltar() { return std::exchange(valor_, -1); }

  private:
    int valor_;
};

// The abstract socket address: no file, gone with the process that holds it.
std::pair<sockaddr_un, socklen_t> direccion(const std::string& nombre) {
    sockaddr_un direccion{};
    direccion.sun_family = AF_UNIX;
    size_t largo = std::min(nombre.size(), sizeof(direccion.sun_path) - 1);
    std::memcpy(direccion.sun_path + 1, nombre.data(), largo);
    return {direccion, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + largo)};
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

std::expected<void, std::string> enviar_todo(int descriptor, std::string_view datos) {
    while (!datos.empty()) {
        ssize_t enviados = ::send(descriptor, datos.data(), datos.size(), MSG_NOSIGNAL);
        if (enviados < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(comun::texto_de_error_del_sistema(errno));
        }
        datos.remove_prefix(static_cast<size_t>(enviados));
    }
    return {};
}

// Hands the start over to the copy listening on the connected socket, and waits (briefly) for
// it to close its end, which it does once it has read everything.
std::expected<void, std::string> entregar(int descriptor, const SegundoArranque& propio) {
    auto usuario = usuario_del_otro_lado(descriptor);
    if (!usuario || *usuario != ::getuid()) {
        return std::unexpected(
            std::string("the single-instance socket is held by another user's process"));
    }
    if (auto enviado = enviar_todo(descriptor, empaquetar(propio)); !enviado) {
        return enviado;
    }
    ::shutdown(descriptor, SHUT_WR);
    (void)leer_hasta_el_final(descriptor);
    return {};
}

}  // namespace

std::expected<std::variant<std::unique_ptr<GuardiaDeInstancia>, GuardiaDeInstancia::Entregado>,
              std::string>
GuardiaDeInstancia::tomar(const std::string& nombre, const SegundoArranque& propio,
                          AlRecibir al_recibir) {
    auto [direccion_del_socket, largo] = direccion(nombre);
    const auto* generica = reinterpret_cast<const sockaddr*>(&direccion_del_socket);
    // Two starts at once: the one that loses the bind finds the winner listening next time round.
    for (int intento = 0; intento < 20; ++intento) {
        Descriptor cliente(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (cliente.get() < 0) {
            return std::unexpected(comun::texto_de_error_del_sistema(errno));
        }
        if (::connect(cliente.get(), generica, largo) == 0) {
            auto entregado = entregar(cliente.get(), propio);
            if (!entregado) {
                return std::unexpected(entregado.error());
            }
            return Entregado{};
        }
        Descriptor servidor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (servidor.get() < 0) {
            return std::unexpected(comun::texto_de_error_del_sistema(errno));
        }
        if (::bind(servidor.get(), generica, largo) == 0) {
            if (::listen(servidor.get(), 16) != 0) {
                return std::unexpected(comun::texto_de_error_del_sistema(errno));
            }
            return std::unique_ptr<GuardiaDeInstancia>(
                new GuardiaDeInstancia(servidor.soltar(), std::move(al_recibir)));
        }
        if (errno != EADDRINUSE) {
            return std::unexpected(comun::texto_de_error_del_sistema(errno));
        }
        ::usleep(10000);
    }
    return std::unexpected(std::string("the single-instance socket could not be taken"));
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
        if (conexion.get() < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        // Abstract sockets carry no file permissions: only a start by this same user counts.
        auto usuario = usuario_del_otro_lado(conexion.get());
        if (!usuario || *usuario != ::getuid()) {
            continue;
        }
        auto recibido = leer_hasta_el_final(conexion.get());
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
