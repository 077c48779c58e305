#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "comun/descriptor.hpp"
#include "comun/error_del_sistema.hpp"

namespace comun {

namespace {

// escribir must act like write: it returns the count of bytes taken, or a negative value with
// errno set.
template <typename Escribir>
std::expected<void, std::string> todo_con(std::string_view bytes, Escribir escribir) {
    while (!bytes.empty()) {
        const ssize_t escritos = escribir(bytes.data(), bytes.size());
        if (escritos < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(texto_del_ultimo_error());
        }
        // A zero count would loop forever without progress, so it is reported as EIO.
        if (escritos == 0) {
            return std::unexpected(texto_de_error_del_sistema(EIO));
        }
        bytes.remove_prefix(static_cast<std::size_t>(escritos));
    }
    return {};
}

}  // namespace

void Descriptor::cerrar() {
    if (numero_ >= 0) {
        ::close(numero_);
        numero_ = -1;
    }
}

Descriptor abrir_descriptor(const std::filesystem::path& ruta, int banderas, unsigned modo) {
    int numero;
    do {
        // O_CLOEXEC keeps the descriptor from passing to any program this process starts with
        // exec.
        numero = ::open(ruta.c_str(), banderas | O_CLOEXEC, static_cast<mode_t>(modo));
    } while (numero < 0 && errno == EINTR);
    return Descriptor(numero);
}

std::expected<std::string, std::string> leer_todo(int descriptor, std::size_t limite) {
    struct stat datos {};
    std::string contenido;
    // The size is only a hint: the file may grow or shrink while it is read.
    const std::size_t pista = ::fstat(descriptor, &datos) == 0 && datos.st_size > 0
                                  ? static_cast<std::size_t>(datos.st_size) + 1
                                  : 4096;
    // The buffer is one byte larger than the file size, so a read that returns 0 confirms the end
    // without growing the buffer first. For a 100-byte file the buffer is 101 bytes, and the
    // second read returns 0. The cap at limite+1 means one byte past the limit is enough to detect
    // excess.
    contenido.resize(std::min(pista, limite + 1));
    std::size_t leidos = 0;
    for (;;) {
        // A full buffer that holds more than limite bytes means the file is too big. Otherwise the
        // buffer doubles, never past limite+1. With limite 10 the buffer is 11 bytes, and filling
        // all 11 gives EFBIG.
        if (leidos == contenido.size()) {
            if (leidos > limite) {
                return std::unexpected(texto_de_error_del_sistema(EFBIG));
            }
            contenido.resize(std::min(contenido.size() * 2, limite + 1));
        }
        const ssize_t n = ::read(descriptor, contenido.data() + leidos, contenido.size() - leidos);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(texto_del_ultimo_error());
        }
        if (n == 0) {
            break;
        }
        leidos += static_cast<std::size_t>(n);
    }
    // Drops the unused tail left by the size hint or the last doubling.
    contenido.resize(leidos);
    return contenido;
}

std::expected<void, std::string> escribir_todo(int descriptor, std::string_view bytes) {
    return todo_con(bytes, [descriptor](const char* datos, std::size_t largo) {
        return ::write(descriptor, datos, largo);
    });
}

std::expected<void, std::string> enviar_todo(int descriptor, std::string_view bytes) {
    return todo_con(bytes, [descriptor](const char* datos, std::size_t largo) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
        return ::send(descriptor, datos, largo, MSG_NOSIGNAL);
    });
}

}  // namespace comun
