#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

namespace caja::marco::prueba {

// A small HTTP/1.1 server on 127.0.0.1 for the window tests: it serves the pages and redirects it
// is given and keeps what the pages post to /informe. /visitas answers how many times it has been
// asked for. A held path answers only once the test lets it go, so a page can wait for the test.
// With a certificate it speaks HTTPS, for pages that must come from a real https origin.
class ServidorHttp {
  public:
    struct Opciones {
        // 0: any free port.
        unsigned short puerto = 0;
        // The loopback address it listens on: "127.0.0.1", or "::1" for IPv6.
        std::string direccion = "127.0.0.1";
        // PEM files; empty for plain HTTP.
        std::string certificado;
        std::string llave;
    };

    ServidorHttp();
    explicit ServidorHttp(const Opciones& opciones);
    ServidorHttp(const ServidorHttp&) = delete;
    ServidorHttp& operator=(const ServidorHttp&) = delete;
    ~ServidorHttp();

    // "http://127.0.0.1:PORT" (https with a certificate; "[::1]" on IPv6)
    std::string origen() const;
    unsigned short puerto() const;
    // "http://HOST:PORT", for a name that leads to 127.0.0.1 ("caja.localhost"): pages of other
    // hosts on the same server.
    std::string origen_en(const std::string& host) const;

    void pagina(const std::string& ruta, std::string html);
    // Answers the path with a 302 to the address.
    void redireccion(const std::string& ruta, std::string destino);
    // Answers the path with a 401 that asks for a password of that realm, and the page as its
    // body (what a browser shows when nobody gives one).
    void autenticacion(const std::string& ruta, std::string reino, std::string html);
    // Requests of the path wait until soltar is called for it, then get an empty answer.
    void retener(const std::string& ruta);
    void soltar(const std::string& ruta);

    // The next report a page posted, waiting for it up to the limit.
    std::optional<std::string> esperar_informe(
        std::chrono::milliseconds limite = std::chrono::seconds(45));

    // Whether a request for the path (with its query, as the page asked for it) has come,
    // waiting for it up to the limit. A request is kept before any of its answer is written:
    // once the page has its answer, the request is here.
    bool esperar_pedido(const std::string& ruta,
                        std::chrono::milliseconds limite = std::chrono::seconds(45)) const;

    // The paths requested so far, in order.
    std::vector<std::string> pedidos() const;

  private:
    void aceptar();
    void atender(boost::asio::ip::tcp::socket& conexion);
    template <typename Flujo>
    void conversar(Flujo& conexion);

    boost::asio::io_context io_;
    std::optional<boost::asio::ssl::context> tls_;
    boost::asio::ip::tcp::acceptor aceptador_;
    std::thread hilo_;
    mutable std::mutex mutex_;
    mutable std::condition_variable aviso_;
    std::map<std::string, std::string> paginas_;
    std::map<std::string, std::string> redirecciones_;
    std::map<std::string, bool> retenidas_;
    std::map<std::string, std::pair<std::string, std::string>> autenticaciones_;
    std::vector<std::string> informes_;
    std::vector<std::string> pedidos_;
    struct Conexion {
        std::shared_ptr<boost::asio::ip::tcp::socket> socket;
        std::thread hilo;
    };
    std::vector<Conexion> conexiones_;
    bool parar_ = false;
};

}  // namespace caja::marco::prueba
