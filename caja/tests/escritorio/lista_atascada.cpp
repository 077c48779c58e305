#include "caja/tests/escritorio/lista_atascada.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "comun/tests/carpeta_temporal.hpp"

namespace caja::marco::prueba {

namespace {

constexpr std::string_view LISTA =
    "[Default Applications]\n"
    "x-scheme-handler/http=manejador-de-prueba.desktop\n"
    "x-scheme-handler/https=manejador-de-prueba.desktop\n";

constexpr std::string_view MANEJADOR =
    "[Desktop Entry]\nType=Application\nName=Manejador de prueba\nExec=true %u\n"
    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n";

// Opens the FIFO for writing once a reader waits on it (until then the open fails with ENXIO).
int abrir_cuando_lea_alguien(const std::filesystem::path& fifo) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limite) {
        int escritor = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (escritor >= 0 || errno != ENXIO) {
            return escritor;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

}  // namespace

ListaAtascada::ListaAtascada(const std::filesystem::path& hogar)
    : hogar_(hogar), lista_(hogar / "config" / "mimeapps.list"), fifo_(hogar / "lista-atascada") {
    std::filesystem::create_directories(lista_.parent_path());
    if (::mkfifo(lista_.c_str(), 0600) != 0) {
        throw std::system_error(errno, std::generic_category(), "mkfifo " + lista_.string());
    }
    std::filesystem::create_hard_link(lista_, fifo_);
    // There before the program starts, so its first look at the handlers finds it.
    std::filesystem::create_directories(hogar_ / "datos" / "applications");
    comun::pruebas::escribir_todo(hogar_ / "datos" / "applications" / "manejador-de-prueba.desktop",
                                  std::string(MANEJADOR));
}

bool ListaAtascada::soltar() {
    const std::filesystem::path nueva = lista_.string() + ".nueva";
    comun::pruebas::escribir_todo(nueva, std::string(LISTA));
    std::filesystem::rename(nueva, lista_);
    // The reader only needed a writer to come: GLib reads no key file that is not a plain file,
    // so it closes the FIFO unread (a write now could meet a closed end) and takes the list as
    // empty.
    int escritor = abrir_cuando_lea_alguien(fifo_);
    if (escritor < 0) {
        return false;
    }
    ::close(escritor);
    return true;
}

}  // namespace caja::marco::prueba
