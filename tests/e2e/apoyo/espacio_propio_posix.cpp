#include "tests/e2e/apoyo/espacio_propio.hpp"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace caja::entera {

namespace {

constexpr const char* ARCHIVO_DE_HOSTS = "/etc/hosts";
// The bundle that GnuTLS, and through glib-networking WebKit, trusts on Debian.
constexpr const char* AUTORIDADES_DEL_SISTEMA = "/etc/ssl/certs/ca-certificates.crt";

[[noreturn]] void fallar(const std::string& que) {
    throw std::system_error(errno, std::generic_category(), que);
}

std::string leer(const std::filesystem::path& ruta) {
    std::ifstream archivo(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(archivo), {}};
}

void ajustar_interfaz(int enchufe, const char* nombre, unsigned long pedido, ifreq& interfaz,
                      const std::string& que) {
    std::strncpy(interfaz.ifr_name, nombre, IFNAMSIZ - 1);
    if (::ioctl(enchufe, pedido, &interfaz) != 0) {
        fallar(que);
    }
}

sockaddr direccion_ipv4(const char* texto) {
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    ::inet_pton(AF_INET, texto, &direccion.sin_addr);
    sockaddr generica{};
    std::memcpy(&generica, &direccion, sizeof direccion);
    return generica;
}

// A new network namespace has its loopback down. GLib asks the resolver for addresses only of
// the families the machine has a non-loopback address of (AI_ADDRCONFIG), and glibc counts every
// IPv4 address but 127.0.0.1 itself: a second loopback address, 127.0.0.2, lets the hosts file's
// entries through while nothing but the loopback exists.
void levantar_el_bucle_local() {
    int enchufe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (enchufe < 0) {
        fallar("socket");
    }
    ifreq interfaz{};
    ajustar_interfaz(enchufe, "lo", SIOCGIFFLAGS, interfaz, "leer lo");
    interfaz.ifr_flags = static_cast<short>(interfaz.ifr_flags | IFF_UP | IFF_RUNNING);
    ajustar_interfaz(enchufe, "lo", SIOCSIFFLAGS, interfaz, "levantar lo");
    ifreq alias{};
    alias.ifr_addr = direccion_ipv4("127.0.0.2");
    ajustar_interfaz(enchufe, "lo:1", SIOCSIFADDR, alias, "127.0.0.2 en lo");
    ::close(enchufe);
}

void tapar(const std::filesystem::path& propio, const char* del_sistema) {
    if (::mount(propio.c_str(), del_sistema, nullptr, MS_BIND, nullptr) != 0) {
        fallar(std::string("montar ") + propio.string() + " sobre " + del_sistema);
    }
}

}  // namespace

void entrar_en_un_espacio_propio(const std::vector<std::string>& hosts,
                                 const std::filesystem::path& certificado_de_la_autoridad,
                                 const std::filesystem::path& carpeta) {
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
        fallar("las pruebas de la caja entera necesitan root: unshare(CLONE_NEWNS | CLONE_NEWNET)");
    }
    // Mounts made from here on stay in this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        fallar("mount --make-rprivate /");
    }
    levantar_el_bucle_local();

    std::filesystem::path hosts_propios = carpeta / "hosts";
    {
        std::ofstream archivo(hosts_propios, std::ios::binary);
        archivo << leer(ARCHIVO_DE_HOSTS) << "\n";
        for (const std::string& host : hosts) {
            archivo << "127.0.0.1 " << host << "\n";
        }
    }
    tapar(hosts_propios, ARCHIVO_DE_HOSTS);

    std::filesystem::path autoridades = carpeta / "ca-certificates.crt";
    std::ofstream(autoridades, std::ios::binary) << leer(AUTORIDADES_DEL_SISTEMA) << "\n"
                                                 << leer(certificado_de_la_autoridad);
    tapar(autoridades, AUTORIDADES_DEL_SISTEMA);
}

}  // namespace caja::entera
