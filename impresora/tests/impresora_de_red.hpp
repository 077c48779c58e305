#pragma once

// A network receipt printer for tests: a TCP listener on the loopback that keeps the bytes of
// every connection, the way a printer on port 9100 receives raw jobs.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace impresora::pruebas {

inline int enchufe_en_el_bucle_local(sockaddr_in& direccion) {
    int enchufe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    direccion = sockaddr_in{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    direccion.sin_port = 0;
    socklen_t largo = sizeof direccion;
    if (enchufe < 0 || ::bind(enchufe, reinterpret_cast<sockaddr*>(&direccion), largo) != 0 ||
        ::getsockname(enchufe, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0) {
        throw std::runtime_error("no se pudo abrir un puerto local");
    }
    return enchufe;
}

class ImpresoraDeRed {
  public:
    ImpresoraDeRed() {
        sockaddr_in direccion{};
        escucha_ = enchufe_en_el_bucle_local(direccion);
        puerto_ = ntohs(direccion.sin_port);
        if (::listen(escucha_, 16) != 0) {
            throw std::runtime_error("no se pudo escuchar");
        }
        hilo_ = std::thread([this] { atender(); });
    }
    ImpresoraDeRed(const ImpresoraDeRed&) = delete;
    ImpresoraDeRed& operator=(const ImpresoraDeRed&) = delete;
    ~ImpresoraDeRed() {
        parar_ = true;
        hilo_.join();
        ::close(escucha_);
    }

    std::string dispositivo() const { return "socket://127.0.0.1:" + std::to_string(puerto_); }

    // The tickets received so far, once at least `cuantos` have arrived or the time is up.
    std::vector<std::string> esperar_tickets(
        std::size_t cuantos, std::chrono::seconds limite = std::chrono::seconds(60)) {
        std::unique_lock bloqueo(mutex_);
        llegada_.wait_for(bloqueo, limite, [&] { return tickets_.size() >= cuantos; });
        return tickets_;
    }

  private:
    bool esperar_lectura(int enchufe) const {
        pollfd espera{.fd = enchufe, .events = POLLIN, .revents = 0};
        while (!parar_) {
            if (::poll(&espera, 1, 50) > 0) {
                return true;
            }
        }
        return false;
    }

    void atender() {
        while (esperar_lectura(escucha_)) {
            int conexion = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
            if (conexion < 0) {
                continue;
            }
            std::string ticket;
            char bufer[65536];
            bool completo = false;
            while (esperar_lectura(conexion)) {
                ssize_t leidos = ::read(conexion, bufer, sizeof bufer);
                if (leidos <= 0) {
                    completo = leidos == 0;
                    break;
                }
                ticket.append(bufer, static_cast<std::size_t>(leidos));
            }
            // The ticket is kept before the close: closing after the sender's end tells the
            // backend the printer took it all, and only then does the scheduler call the job
            // done, so a finished job's ticket is already here.
            if (completo) {
                std::lock_guard bloqueo(mutex_);
                tickets_.push_back(std::move(ticket));
                llegada_.notify_all();
            }
            ::close(conexion);
        }
    }

    int escucha_ = -1;
    int puerto_ = 0;
    std::atomic<bool> parar_{false};
    std::mutex mutex_;
    std::condition_variable llegada_;
    std::vector<std::string> tickets_;
    std::thread hilo_;
};

// A device address where nothing answers: the port is held but never listened on, so every
// connection is refused and jobs wait in the queue.
class PuertoSinImpresora {
  public:
    PuertoSinImpresora() {
        sockaddr_in direccion{};
        enchufe_ = enchufe_en_el_bucle_local(direccion);
        puerto_ = ntohs(direccion.sin_port);
    }
    PuertoSinImpresora(const PuertoSinImpresora&) = delete;
    PuertoSinImpresora& operator=(const PuertoSinImpresora&) = delete;
    ~PuertoSinImpresora() { ::close(enchufe_); }

    std::string dispositivo() const { return "socket://127.0.0.1:" + std::to_string(puerto_); }

  private:
    int enchufe_ = -1;
    int puerto_ = 0;
};

}  // namespace impresora::pruebas
