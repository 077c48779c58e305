// The Windows spooler as Wine shows it: the raw queue that scripts/probar-en-wine set up in a
// private CUPS scheduler before the program started, and this process listening on the queue's
// loopback port as the receipt printer.

#include <winsock2.h>
// after winsock2.h
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "comun/errores_win32.hpp"
#include "impresora/src/windows/cola.hpp"
#include "impresora/tests/sistema_de_impresion.hpp"

namespace impresora::pruebas {

namespace {

// Throws with the setup hint when the variable is missing or empty, so the suite stops before
// opening any port.
std::string variable_de_prueba(const char* nombre) {
    const char* valor = std::getenv(nombre);
    if (valor == nullptr || *valor == '\0') {
        throw std::runtime_error(std::string("falta ") + nombre +
                                 ": estas pruebas corren con scripts/probar-en-wine");
    }
    return valor;
}

// A network receipt printer on a fixed loopback port: keeps the bytes of every connection.
class ImpresoraDeRed {
  public:
    // Starts Winsock, binds the loopback address at the given port and starts the serving thread
    // last, so the thread never sees a half-built object.
    explicit ImpresoraDeRed(unsigned short puerto) {
        WSADATA datos;
        if (WSAStartup(MAKEWORD(2, 2), &datos) != 0) {
            throw std::runtime_error("Winsock no arrancó");
        }
        escucha_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        BOOL si = TRUE;
        // SO_REUSEADDR lets the port be bound again right after an earlier run has closed it.
        setsockopt(escucha_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&si),
                   sizeof si);
        sockaddr_in direccion{};
        direccion.sin_family = AF_INET;
        direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        direccion.sin_port = htons(puerto);
        if (escucha_ == INVALID_SOCKET ||
            bind(escucha_, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) != 0 ||
            listen(escucha_, 16) != 0) {
            throw std::runtime_error("no se pudo escuchar en el puerto " + std::to_string(puerto));
        }
        hilo_ = std::thread([this] { atender(); });
    }
    ImpresoraDeRed(const ImpresoraDeRed&) = delete;
    ImpresoraDeRed& operator=(const ImpresoraDeRed&) = delete;
    // parar_ is set first because the thread checks it only between 50 ms select slices. Joining
    // before closesocket keeps the thread from touching a closed socket.
    ~ImpresoraDeRed() {
        parar_ = true;
        hilo_.join();
        closesocket(escucha_);
        WSACleanup();
    }

    // Waits up to 60 seconds for at least `cuantos` complete tickets, then returns whatever has
    // arrived, so a shortfall shows as a mismatch rather than a hang.
    std::vector<std::string> esperar_tickets(std::size_t cuantos) {
        std::unique_lock bloqueo(mutex_);
        llegada_.wait_for(bloqueo, std::chrono::seconds(60),
                          [&] { return tickets_.size() >= cuantos; });
        return tickets_;
    }

  private:
    // Polls readability in 50 ms slices so a stop request is seen within one slice. It returns
    // false only when stopping, and Winsock ignores select's first argument.
    bool esperar_lectura(SOCKET enchufe) const {
        while (!parar_) {
            fd_set listos;
            FD_ZERO(&listos);
            FD_SET(enchufe, &listos);
            timeval espera{.tv_sec = 0, .tv_usec = 50'000};
            if (select(0, &listos, nullptr, nullptr, &espera) > 0) {
                return true;
            }
        }
        return false;
    }

    // Serves one connection at a time. A ticket is kept only when recv returns 0, meaning the peer
    // closed cleanly, so a reset or a stop mid-transfer drops the partial bytes.
    void atender() {
        while (esperar_lectura(escucha_)) {
            SOCKET conexion = accept(escucha_, nullptr, nullptr);
            if (conexion == INVALID_SOCKET) {
                continue;
            }
            std::string ticket;
            char bufer[65536];
            bool completo = false;
            while (esperar_lectura(conexion)) {
                int leidos = recv(conexion, bufer, sizeof bufer, 0);
                if (leidos <= 0) {
                    completo = leidos == 0;
                    break;
                }
                ticket.append(bufer, static_cast<std::size_t>(leidos));
            }
            closesocket(conexion);
            if (completo) {
                // Stores the ticket and notifies under the lock, so esperar_tickets cannot miss
                // the wakeup between its check and its wait.
                std::lock_guard bloqueo(mutex_);
                tickets_.push_back(std::move(ticket));
                llegada_.notify_all();
            }
        }
    }

    SOCKET escucha_ = INVALID_SOCKET;
    std::atomic<bool> parar_{false};
    std::mutex mutex_;
    std::condition_variable llegada_;
    std::vector<std::string> tickets_;
    std::thread hilo_;
};

// The spooler keeps each job in a file of its folder until the job is handed on; with a file
// in the folder's place it cannot start any job. The folder comes back when the test ends.
class CarpetaDeLaColaTapada {
  public:
    // Moves the spool folder to a ".aparte" name and creates a file at the old path. CREATE_NEW
    // fails if anything already sits there.
    CarpetaDeLaColaTapada() {
        wchar_t sistema[MAX_PATH];
        GetSystemDirectoryW(sistema, MAX_PATH);
        carpeta_ = std::filesystem::path(sistema) / "spool" / "PRINTERS";
        aparte_ = carpeta_;
        aparte_ += ".aparte";
        std::filesystem::rename(carpeta_, aparte_);
        HANDLE tapa = CreateFileW(carpeta_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (tapa == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("no se pudo tapar la carpeta de la cola");
        }
        CloseHandle(tapa);
    }
    CarpetaDeLaColaTapada(const CarpetaDeLaColaTapada&) = delete;
    CarpetaDeLaColaTapada& operator=(const CarpetaDeLaColaTapada&) = delete;
    // Errors are ignored so the destructor never throws. The blocking file is removed before the
    // folder is renamed back into its place.
    ~CarpetaDeLaColaTapada() {
        std::error_code ignorado;
        std::filesystem::remove(carpeta_, ignorado);
        std::filesystem::rename(aparte_, carpeta_, ignorado);
    }

  private:
    std::filesystem::path carpeta_;
    std::filesystem::path aparte_;
};

class SistemaWindows final : public SistemaDeImpresionDePrueba {
  public:
    // Both variables are read in the member initializers, so a missing one, or a port that
    // std::stoi cannot parse, throws before any socket opens.
    SistemaWindows()
        : cola_(variable_de_prueba("VORBEL_COLA_DE_PRUEBA")),
          impresora_(static_cast<unsigned short>(
              std::stoi(variable_de_prueba("VORBEL_PUERTO_DE_PRUEBA")))) {}

    // Each call builds a new queue over the system spooler with the given time source, using the
    // two-argument constructor.
    std::unique_ptr<Cola> cola(Tiempo tiempo) override {
        return std::make_unique<windows::ColaWindows>(windows::winspool_del_sistema(),
                                                      std::move(tiempo));
    }

    std::string nombre_de_la_cola() const override { return cola_; }

    // Wine shows each CUPS queue with the queue's name as driver and "CUPS:" before it as port.
    Impresora registro_de_la_cola() const override {
        return {.nombre = cola_,
                .predeterminada = true,
                .simulada = false,
                .driver = cola_,
                .puerto = "CUPS:" + cola_,
                .estado = "lista"};
    }

    std::vector<std::string> esperar_tickets(std::size_t cuantos) override {
        return impresora_.esperar_tickets(cuantos);
    }

    std::string rechazar_trabajos() override {
        // The folder stays blocked until this object is destroyed. The check on the message text
        // ensures callers never match against an empty string.
        tapada_.emplace();
        std::string texto =
            comun::mensaje_de_windows(comun::hresult_de_win32(ERROR_PATH_NOT_FOUND));
        EXPECT_NE(texto, "");
        return texto;
    }

  private:
    std::string cola_;
    ImpresoraDeRed impresora_;
    // Empty until rechazar_trabajos runs, so the folder is blocked only on demand and restored
    // when the system object is destroyed.
    std::optional<CarpetaDeLaColaTapada> tapada_;
};

}  // namespace

std::unique_ptr<SistemaDeImpresionDePrueba> sistema_de_impresion_de_prueba() {
    return std::make_unique<SistemaWindows>();
}

}  // namespace impresora::pruebas
