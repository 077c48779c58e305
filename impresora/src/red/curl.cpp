/*
 * Creates libcurl handles after a one-time global set-up, and points a handle's TLS checks at
 * OpenSSL's default trust locations through an SSL context callback.
 */
#include "impresora/src/red/curl.hpp"

#include <openssl/ssl.h>

#include <mutex>

namespace impresora::red {

namespace {

CURLcode usar_el_almacen_del_sistema(CURL*, void* contexto, void*) {
    // Failing to load the defaults fails the transfer's TLS set-up with a CA-file error.
    return SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(contexto)) == 1
               ? CURLE_OK
               : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

Curl nuevo_curl() {
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return Curl(curl_easy_init());
}

void confiar_en_el_sistema(CURL* curl) {
    // Clearing both bundle settings leaves the callback's default paths as the trust source.
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &usar_el_almacen_del_sistema);
}

}  // namespace impresora::red
