// The relay's WebSocket on Boost.Beast. Everything runs on the relay thread: each call drives a
// private io_context only as long as its own operation needs. One read stays pending across
// calls, so a wait that ends without a message leaves the connection intact, and a message that
// arrives while a send is under way is kept for the next receive.
//
// Once the closing handshake has begun (the relay's close frame, or a violation that Beast
// answered with its own), Beast reports the outcome only after the relay has ended TCP. The relay
// gets one tick for that; then this side stops reading, which ends Beast's wait with the outcome
// intact, so a relay that keeps its socket open cannot keep the connection alive.

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <optional>
#include <type_traits>

#include "impresora/src/sala/red/red_del_sistema.hpp"

namespace impresora {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Error = boost::system::error_code;
using Reloj = std::chrono::steady_clock;

constexpr std::size_t MAXIMO_MENSAJE = 2 * 1024 * 1024;
constexpr std::size_t BUFER_DE_ESCRITURA = 128 * 1024;

using Plana = beast::tcp_stream;
using Cifrada = asio::ssl::stream<beast::tcp_stream>;

// The machine's trust store as OpenSSL finds it by default (SSL_CERT_FILE and SSL_CERT_DIR
// included); the peer must present a certificate it vouches for.
asio::ssl::context contexto_tls() {
    asio::ssl::context contexto(asio::ssl::context::tls_client);
    contexto.set_default_verify_paths();
    contexto.set_verify_mode(asio::ssl::verify_peer);
    return contexto;
}

template <class Capa>
class ConexionBeast final : public ConexionDeSala {
  public:
    explicit ConexionBeast(const TiemposDeSala& tiempos) requires std::is_same_v<Capa, Plana>
        : tiempos_(tiempos), ws_(io_) {}
    explicit ConexionBeast(const TiemposDeSala& tiempos) requires std::is_same_v<Capa, Cifrada>
        : tiempos_(tiempos), ws_(io_, tls_) {}

    std::expected<void, std::string> abrir(const DireccionDeSala& direccion) {
        auto destino = resolver(direccion);
        if (!destino) {
            return std::unexpected(destino.error());
        }
        auto& tcp = beast::get_lowest_layer(ws_);
        tcp.expires_after(tiempos_.limite_de_red);
        if (Error error = esperar([&](auto fin) { tcp.async_connect(*destino, fin); })) {
            return std::unexpected("No se pudo conectar con " + direccion.host + ": " +
                                   error.message());
        }
        if constexpr (std::is_same_v<Capa, Cifrada>) {
            if (auto cifrado = cifrar(direccion.host); !cifrado) {
                return cifrado;
            }
        } else if (direccion.esquema != "ws") {
            return std::unexpected("La sala no habla WebSocket por " + direccion.esquema);
        }
        ws_.read_message_max(MAXIMO_MENSAJE);
        ws_.write_buffer_bytes(BUFER_DE_ESCRITURA);
        tcp.expires_after(tiempos_.limite_de_red);
        Error error = esperar(
            [&](auto fin) { ws_.async_handshake(direccion.autoridad, direccion.destino, fin); });
        tcp.expires_never();
        if (error) {
            return std::unexpected("No se pudo abrir la sala: " + error.message());
        }
        ws_.text(true);
        return {};
    }

    std::expected<void, std::string> enviar(std::string_view texto) override {
        asio::steady_timer reloj(io_, tiempos_.limite_de_red);
        bool vencido = false;
        std::optional<Error> enviado;
        std::optional<Error> fin_del_reloj;
        reloj.async_wait([&](Error error) {
            fin_del_reloj = error;
            if (!error) {
                vencido = true;
                beast::get_lowest_layer(ws_).socket().close(error);
            }
        });
        ws_.async_write(asio::buffer(texto), [&](Error error, std::size_t) {
            enviado = error;
            reloj.cancel();
        });
        // The timer bounds the send; both handlers must have run before their locals go.
        conducir([&] { return enviado && fin_del_reloj; }, Reloj::time_point::max());
        if (vencido) {
            return std::unexpected(std::string("Se acabo el tiempo para enviar a la sala"));
        }
        if (!enviado || *enviado) {
            return std::unexpected(enviado ? enviado->message() : std::string("envio perdido"));
        }
        return {};
    }

    Recibido recibir(std::chrono::milliseconds espera) override {
        if (!recibido_ && !leyendo_) {
            leer();
        }
        conducir([this] { return recibido_.has_value(); }, Reloj::now() + espera);
        if (!recibido_) {
            return SinMensaje{};
        }
        Recibido recibido = std::move(*recibido_);
        recibido_.reset();
        return recibido;
    }

    // The frame goes out as far as the socket takes it right now; the relay's reply is not
    // waited for.
    void cerrar_sin_estado() override {
        ws_.async_close(websocket::close_reason{}, [](Error) {});
        io_.restart();
        io_.poll();
        beast::get_lowest_layer(ws_).close();
    }

  private:
    std::expected<tcp::endpoint, std::string> resolver(const DireccionDeSala& direccion) {
        Error error;
        const auto ip = asio::ip::make_address(direccion.host, error);
        if (!error) {
            return tcp::endpoint(ip, direccion.puerto);
        }
        tcp::resolver resolutor(io_);
        auto encontradas =
            resolutor.resolve(direccion.host, std::to_string(direccion.puerto), error);
        if (error || encontradas.empty()) {
            return std::unexpected("No se pudo conectar con " + direccion.host + ": " +
                                   (error ? error.message() : std::string("sin direcciones")));
        }
        return encontradas.begin()->endpoint();
    }

    std::expected<void, std::string> cifrar(
        const std::string& host) requires std::is_same_v<Capa, Cifrada> {
        auto& capa = ws_.next_layer();
        capa.set_verify_mode(asio::ssl::verify_peer);
        capa.set_verify_callback(asio::ssl::host_name_verification(host));
        Error ignorado;
        if (asio::ip::make_address(host, ignorado); ignorado) {
            SSL_set_tlsext_host_name(capa.native_handle(), host.c_str());
        }
        beast::get_lowest_layer(ws_).expires_after(tiempos_.limite_de_red);
        if (Error error = esperar(
                [&](auto fin) { capa.async_handshake(asio::ssl::stream_base::client, fin); })) {
            return std::unexpected("No se pudo cifrar la conexion con la sala: " + error.message());
        }
        return {};
    }

    // Drives the io_context until `hecho` holds or `limite` passes. While a closing handshake is
    // under way the limit does not count: the closing ends first, within the ticks it is given.
    template <class Hecho>
    void conducir(Hecho hecho, Reloj::time_point limite) {
        io_.restart();
        while (!hecho()) {
            if (!plazo_de_cierre_ && leyendo_ && !ws_.is_open()) {
                plazo_de_cierre_ = Reloj::now() + tiempos_.tic;
            }
            if (io_.run_one_until(plazo_de_cierre_.value_or(limite)) > 0) {
                continue;
            }
            if (io_.stopped() || !plazo_de_cierre_) {
                return;
            }
            cortar_el_cierre();
        }
    }

    // Stops waiting for the relay to end TCP: first by no longer reading (Beast then sees the
    // end of the stream and reports what ended the connection), a tick later, if that was not
    // enough, by closing the socket, which ends every pending operation at once.
    void cortar_el_cierre() {
        auto& socket = beast::get_lowest_layer(ws_).socket();
        Error ignorado;
        if (lectura_cortada_) {
            socket.close(ignorado);
            plazo_de_cierre_ = Reloj::time_point::max();
            return;
        }
        if constexpr (std::is_same_v<Capa, Cifrada>) {
            // The relay's close_notify will not come; its absence is no longer news.
            SSL* ssl = ws_.next_layer().native_handle();
            SSL_set_shutdown(ssl, SSL_get_shutdown(ssl) | SSL_RECEIVED_SHUTDOWN);
        }
        socket.shutdown(tcp::socket::shutdown_receive, ignorado);
        lectura_cortada_ = true;
        plazo_de_cierre_ = Reloj::now() + tiempos_.tic;
    }

    // Starts one operation and drives the io_context until it completes.
    template <class Iniciar>
    Error esperar(Iniciar iniciar) {
        std::optional<Error> resultado;
        iniciar([&resultado](Error error, auto&&...) { resultado = error; });
        io_.restart();
        while (!resultado && io_.run_one() > 0) {
        }
        return resultado.value_or(asio::error::operation_aborted);
    }

    void leer() {
        leyendo_ = true;
        ws_.async_read(entrada_, [this](Error error, std::size_t) {
            leyendo_ = false;
            recibido_ = traducir(error);
            entrada_.consume(entrada_.size());
        });
    }

    Recibido traducir(Error error) {
        if (error == websocket::error::closed) {
            return CerradaPorLaSala{};
        }
        if (error) {
            return FalloDeRed{error.message()};
        }
        if (!ws_.got_text()) {
            return MensajeIgnorable{};
        }
        return MensajeDeTexto{beast::buffers_to_string(entrada_.data())};
    }

    TiemposDeSala tiempos_;
    asio::io_context io_;
    asio::ssl::context tls_ = contexto_tls();
    websocket::stream<Capa> ws_;
    beast::flat_buffer entrada_;
    bool leyendo_ = false;
    std::optional<Recibido> recibido_;
    std::optional<Reloj::time_point> plazo_de_cierre_;  // when the relay's time to end TCP is up
    bool lectura_cortada_ = false;
};

template <class Capa>
std::expected<std::unique_ptr<ConexionDeSala>, std::string> abrir_con(
    const DireccionDeSala& direccion, const TiemposDeSala& tiempos) {
    auto conexion = std::make_unique<ConexionBeast<Capa>>(tiempos);
    if (auto abierta = conexion->abrir(direccion); !abierta) {
        return std::unexpected(std::move(abierta.error()));
    }
    return conexion;
}

}  // namespace

std::expected<std::unique_ptr<ConexionDeSala>, std::string> abrir_conexion_de_sala(
    const DireccionDeSala& direccion, const TiemposDeSala& tiempos) {
    if (direccion.esquema == "wss") {
        return abrir_con<Cifrada>(direccion, tiempos);
    }
    return abrir_con<Plana>(direccion, tiempos);
}

}  // namespace impresora
