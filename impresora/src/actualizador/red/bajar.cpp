/*
 * Downloads one address into memory with libcurl, with limits on size, time and redirects. bajar
 * sets up one easy handle whose write callback, recibir, appends each chunk to a Recepcion until
 * the byte limit. After the transfer, that Recepcion and curl's result pick the body, a request
 * failure or a reading failure. hilo_actualizaciones gives the update thread bajar and a real
 * sleep.
 */
#include "impresora/src/actualizador/red/bajar.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <thread>

#include "impresora/src/agente.hpp"
#include "impresora/src/red/curl.hpp"

namespace impresora::actualizador {

namespace {

constexpr long TIEMPO_TOTAL_SEGUNDOS = 300;
constexpr long MAXIMO_DE_REDIRECCIONES = 10;

// State shared by bajar and recibir through CURLOPT_WRITEDATA; excedido records that the limit,
// not the network, stopped the transfer.
struct Recepcion {
    std::string cuerpo;
    std::size_t limite = 0;
    bool excedido = false;
};

std::size_t recibir(char* datos, std::size_t tamano, std::size_t cuantos, void* usuario) {
    auto& recepcion = *static_cast<Recepcion*>(usuario);
    const std::size_t largo = tamano * cuantos;
    // A body that reaches the limit fails, even one that ends exactly there.
    if (largo >= recepcion.limite - recepcion.cuerpo.size()) {
        recepcion.excedido = true;
        // Returning this makes curl_easy_perform end with CURLE_WRITE_ERROR.
        return CURL_WRITEFUNC_ERROR;
    }
    recepcion.cuerpo.append(datos, largo);
    return largo;
}

}  // namespace

std::expected<std::string, std::string> bajar(const std::string& url, std::size_t limite) {
    const red::Curl curl = red::nuevo_curl();
    if (!curl) {
        return std::unexpected(
            fmt::format("No se pudo bajar {}: {}", url, curl_easy_strerror(CURLE_FAILED_INIT)));
    }
    Recepcion recepcion{.limite = limite};
    // libcurl writes its detailed message here on failure; zeroing it first means an empty first
    // byte shows that no detail was written.
    char detalle[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, AGENTE_DE_USUARIO);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, TIEMPO_TOTAL_SEGUNDOS);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, MAXIMO_DE_REDIRECCIONES);
    // HTTP statuses of 400 and above end the transfer as failures instead of handing back the
    // error page as a body.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detalle);
    red::confiar_en_el_sistema(c);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &recibir);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &recepcion);
    if (url.starts_with("https://")) {
        // Every hop must stay on HTTPS, redirects included.
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    } else {
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    const CURLcode resultado = curl_easy_perform(c);
    if (resultado == CURLE_OK) {
        return std::move(recepcion.cuerpo);
    }
    // The limit message takes priority over curl's text, which would only describe the write error
    // the callback caused.
    const std::string texto =
        recepcion.excedido
            ? fmt::format("el cuerpo llega a {} bytes", limite)
            : (detalle[0] != '\0' ? std::string(detalle) : curl_easy_strerror(resultado));
    // Failures once the body had begun are reading failures; the rest, of the request.
    const bool leyendo = recepcion.excedido || resultado == CURLE_WRITE_ERROR ||
                         resultado == CURLE_RECV_ERROR || resultado == CURLE_PARTIAL_FILE ||
                         (resultado == CURLE_OPERATION_TIMEDOUT && !recepcion.cuerpo.empty());
    // Example: a timeout after some bytes arrived gives "No se pudo leer"; a timeout before any
    // byte, or an HTTP error status, gives "No se pudo bajar".
    if (leyendo) {
        return std::unexpected(fmt::format("No se pudo leer {}: {}", url, texto));
    }
    return std::unexpected(fmt::format("No se pudo bajar {}: {}", url, texto));
}

void hilo_actualizaciones(Actualizador actualizador) {
    hilo_actualizaciones(std::move(actualizador), &bajar,
                         [](std::chrono::seconds pausa) { std::this_thread::sleep_for(pausa); });
}

}  // namespace impresora::actualizador
