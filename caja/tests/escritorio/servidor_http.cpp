/*
 * Serves HTTP/1.1 for the tests with one thread blocked in accept and one thread per connection,
 * each connection reading requests in a loop until an error or a request that does not keep the
 * connection alive. The page, redirect, realm and held maps, the reports and the request log are
 * shared under one mutex, and one condition variable wakes both the test's waits and the
 * connection threads held on a path. The setters may be called while the server runs: a request
 * sees the maps as they are when it takes the lock. The destructor stops accepting first, then
 * wakes and joins every connection.
 */
#include "caja/tests/escritorio/servidor_http.hpp"

#include <sys/socket.h>

#include <algorithm>

#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace caja::marco::prueba {

namespace http = boost::beast::http;
using boost::asio::ip::tcp;

ServidorHttp::ServidorHttp() : ServidorHttp(Opciones{}) {}

// The acceptor binds and listens here, so origen() and puerto() are valid as soon as construction
// ends; a bad address or a taken port throws before any thread exists.
ServidorHttp::ServidorHttp(const Opciones& opciones)
    : aceptador_(
          io_, tcp::endpoint(boost::asio::ip::make_address(opciones.direccion), opciones.puerto)) {
    // TLS is on only when a certificate is given; the key is then read too, and an unreadable file
    // throws from the constructor.
    if (!opciones.certificado.empty()) {
        tls_.emplace(boost::asio::ssl::context::tls_server);
        tls_->use_certificate_chain_file(opciones.certificado);
        tls_->use_private_key_file(opciones.llave, boost::asio::ssl::context::pem);
    }
    // Started last, once tls_ is settled, because connection threads read tls_ without the lock.
    hilo_ = std::thread([this] { aceptar(); });
}

ServidorHttp::~ServidorHttp() {
    {
        std::lock_guard bloqueo(mutex_);
        // Set under the lock so that a connection held on a path sees it in its wait predicate;
        // notify_all lets every held request go.
        parar_ = true;
        aviso_.notify_all();
    }
    // A blocked accept wakes on shutdown, not on close.
    ::shutdown(aceptador_.native_handle(), SHUT_RDWR);
    // Joined before the close, so the acceptor is not closed while the accept thread may still be
    // using it.
    hilo_.join();
    boost::system::error_code ignorado;
    aceptador_.close(ignorado);
    std::vector<Conexion> conexiones;
    {
        std::lock_guard bloqueo(mutex_);
        // Once the accept thread has returned nothing more is added to conexiones_; the joins run
        // outside the lock because connection threads still take mutex_ to finish a request.
        conexiones.swap(conexiones_);
    }
    // Wakes the reads still waiting on open connections, then waits for their threads.
    for (Conexion& conexion : conexiones) {
        ::shutdown(conexion.socket->native_handle(), SHUT_RDWR);
    }
    // A thread blocked in a write to a peer that does not read would keep this join waiting.
    for (Conexion& conexion : conexiones) {
        conexion.hilo.join();
    }
}

std::string ServidorHttp::origen() const {
    const auto direccion = aceptador_.local_endpoint().address();
    const std::string host =
        direccion.is_v6() ? "[" + direccion.to_string() + "]" : direccion.to_string();
    return std::string(tls_ ? "https" : "http") + "://" + host + ":" + std::to_string(puerto());
}

unsigned short ServidorHttp::puerto() const {
    return aceptador_.local_endpoint().port();
}

std::string ServidorHttp::origen_en(const std::string& host) const {
    // Always builds an http URL, even when the server has a certificate.
    return "http://" + host + ":" + std::to_string(aceptador_.local_endpoint().port());
}

void ServidorHttp::redireccion(const std::string& ruta, std::string destino) {
    std::lock_guard bloqueo(mutex_);
    // A later call for the same path replaces the earlier destination.
    redirecciones_[ruta] = std::move(destino);
}

void ServidorHttp::autenticacion(const std::string& ruta, std::string reino, std::string html) {
    std::lock_guard bloqueo(mutex_);
    autenticaciones_[ruta] = {std::move(reino), std::move(html)};
}

void ServidorHttp::retener(const std::string& ruta) {
    std::lock_guard bloqueo(mutex_);
    retenidas_[ruta] = true;
}

void ServidorHttp::soltar(const std::string& ruta) {
    std::lock_guard bloqueo(mutex_);
    // The path stays in the map as false instead of being erased, so after its release it still
    // answers with the empty text/plain reply rather than a page of the same path.
    retenidas_[ruta] = false;
    aviso_.notify_all();
}

void ServidorHttp::pagina(const std::string& ruta, std::string html) {
    std::lock_guard bloqueo(mutex_);
    paginas_[ruta] = std::move(html);
}

std::optional<std::string> ServidorHttp::esperar_informe(std::chrono::milliseconds limite) {
    std::unique_lock bloqueo(mutex_);
    // Returns nullopt only if the limit passes with no report; reports come out in the order they
    // were posted, each one once.
    if (!aviso_.wait_for(bloqueo, limite, [&] { return !informes_.empty(); })) {
        return std::nullopt;
    }
    std::string informe = std::move(informes_.front());
    informes_.erase(informes_.begin());
    return informe;
}

// Consumes nothing and compares whole targets: a request for "/a?x=1" does not count for "/a".
bool ServidorHttp::esperar_pedido(const std::string& ruta, std::chrono::milliseconds limite) const {
    std::unique_lock bloqueo(mutex_);
    return aviso_.wait_for(bloqueo, limite, [&] {
        return std::find(pedidos_.begin(), pedidos_.end(), ruta) != pedidos_.end();
    });
}

std::vector<std::string> ServidorHttp::pedidos() const {
    std::lock_guard bloqueo(mutex_);
    return pedidos_;
}

void ServidorHttp::aceptar() {
    for (;;) {
        boost::system::error_code error;
        auto conexion = std::make_shared<tcp::socket>(io_);
        // Returns with an error once the destructor has shut the socket down.
        aceptador_.accept(*conexion, error);
        std::lock_guard bloqueo(mutex_);
        // A connection accepted after the stop is not kept; its socket closes when the last
        // shared_ptr goes.
        if (error || parar_) {
            return;
        }
        // The shared_ptr is copied into the thread and kept in the list, so the socket outlives
        // both the thread's work and this loop.
        conexiones_.push_back(
            Conexion{conexion, std::thread([this, conexion] { atender(*conexion); })});
    }
}

void ServidorHttp::atender(tcp::socket& conexion) {
    if (!tls_) {
        conversar(conexion);
        return;
    }
    // A failed handshake, such as a client that refuses the certificate, ends the connection with
    // no HTTP reply.
    boost::asio::ssl::stream<tcp::socket&> flujo(conexion, *tls_);
    boost::system::error_code error;
    flujo.handshake(boost::asio::ssl::stream_base::server, error);
    if (!error) {
        conversar(flujo);
    }
}

template <typename Flujo>
void ServidorHttp::conversar(Flujo& conexion) {
    // Kept across requests, since one read may take bytes that belong to the next request on the
    // connection.
    boost::beast::flat_buffer memoria;
    for (;;) {
        http::request<http::string_body> pedido;
        boost::system::error_code error;
        // Fails when the client closes the connection or the destructor shuts the socket down,
        // which ends this thread.
        http::read(conexion, memoria, pedido, error);
        if (error) {
            return;
        }
        std::string ruta(pedido.target());
        // Pages are found by their path; the query is the page's own.
        std::string camino = ruta.substr(0, ruta.find('?'));
        http::response<http::string_body> respuesta{http::status::ok, pedido.version()};
        // no-store makes a reload ask the server again, so it shows up in pedidos_ once more.
        respuesta.set(http::field::cache_control, "no-store");
        {
            std::unique_lock bloqueo(mutex_);
            // Kept before any of its answer is written: a page that has its answer finds it here.
            pedidos_.push_back(ruta);
            aviso_.notify_all();
            // A held path waits here, on this connection's own thread; the server's end lets it go.
            aviso_.wait(bloqueo, [&] {
                auto retenida = retenidas_.find(camino);
                return parar_ || retenida == retenidas_.end() || !retenida->second;
            });
            // Matched on the whole target: "/informe?x" is not a report, and a GET of /informe
            // falls through to the page lookup.
            if (pedido.method() == http::verb::post && ruta == "/informe") {
                informes_.push_back(pedido.body());
                aviso_.notify_all();
                respuesta.set(http::field::content_type, "text/plain");
            } else if (ruta == "/visitas") {
                // How many times this path was asked for, this time included.
                respuesta.set(http::field::content_type, "text/plain");
                // pedidos_ already holds this request, so the third request for /visitas answers
                // "3".
                respuesta.body() = std::to_string(
                    std::count(pedidos_.begin(), pedidos_.end(), std::string("/visitas")));
            } else if (auto destino = redirecciones_.find(camino);
                       destino != redirecciones_.end()) {
                // Checked before the realm, held and page maps, so a redirect wins for a path that
                // is in several of them.
                respuesta.result(http::status::found);
                respuesta.set(http::field::location, destino->second);
            } else if (auto autenticacion = autenticaciones_.find(camino);
                       autenticacion != autenticaciones_.end()) {
                // No Authorization header is read, so every request for the path gets this 401.
                respuesta.result(http::status::unauthorized);
                respuesta.set(http::field::www_authenticate,
                              "Basic realm=\"" + autenticacion->second.first + "\"");
                respuesta.set(http::field::content_type, "text/html; charset=utf-8");
                respuesta.body() = autenticacion->second.second;
            } else if (retenidas_.contains(camino)) {
                // A held path, once let go or at the stop, answers 200 with an empty body.
                respuesta.set(http::field::content_type, "text/plain");
            } else if (auto pagina = paginas_.find(camino); pagina != paginas_.end()) {
                respuesta.set(http::field::content_type, "text/html; charset=utf-8");
                respuesta.body() = pagina->second;
            } else {
                respuesta.result(http::status::not_found);
                respuesta.set(http::field::content_type, "text/plain");
                respuesta.body() = "not found";
            }
        }
        // prepare_payload sets Content-Length from the body, which keeps the connection usable for
        // the next request.
        respuesta.keep_alive(pedido.keep_alive());
        respuesta.prepare_payload();
        // Written outside the lock, so a slow client does not hold up the other connections or the
        // test.
        http::write(conexion, respuesta, error);
        if (error || !pedido.keep_alive()) {
            return;
        }
    }
}

}  // namespace caja::marco::prueba
