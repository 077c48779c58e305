#include "impresora/src/actualizador/red/bajar.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include <memory>
#include <thread>

namespace impresora::actualizador {

namespace {

constexpr const char* AGENTE = "vorbel-impresora/0.5.0";
constexpr long TIEMPO_TOTAL_SEGUNDOS = 300;
constexpr long MAXIMO_DE_REDIRECCIONES = 10;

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
        return CURL_WRITEFUNC_ERROR;
    }
    recepcion.cuerpo.append(datos, largo);
    return largo;
}

// The machine's trust store as OpenSSL finds it by default (SSL_CERT_FILE and SSL_CERT_DIR
// included), instead of the bundle path compiled into libcurl.
CURLcode confiar_en_el_sistema(CURL*, void* contexto, void*) {
    return SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(contexto)) == 1
               ? CURLE_OK
               : CURLE_SSL_CACERT_BADFILE;
}

void iniciar_curl() {
    static const bool iniciado = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)iniciado;
}

}  // namespace

std::expected<std::string, std::string> bajar(const std::string& url, std::size_t limite) {
    iniciar_curl();
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                   &curl_easy_cleanup);
    if (!curl) {
        return std::unexpected(
            fmt::format("No se pudo bajar {}: {}", url, curl_easy_strerror(CURLE_FAILED_INIT)));
    }
    Recepcion recepcion{.limite = limite};
    char detalle[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, AGENTE);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, TIEMPO_TOTAL_SEGUNDOS);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, MAXIMO_DE_REDIRECCIONES);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detalle);
    curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &confiar_en_el_sistema);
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
    const std::string texto =
        recepcion.excedido
            ? fmt::format("el cuerpo llega a {} bytes", limite)
            : (detalle[0] != '\0' ? std::string(detalle) : curl_easy_strerror(resultado));
    // Failures once the body had begun are reading failures; the rest, of the request.
    const bool leyendo = recepcion.excedido || resultado == CURLE_WRITE_ERROR ||
                         resultado == CURLE_RECV_ERROR || resultado == CURLE_PARTIAL_FILE ||
                         (resultado == CURLE_OPERATION_TIMEDOUT && !recepcion.cuerpo.empty());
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
