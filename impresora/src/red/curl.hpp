#pragma once

#include <curl/curl.h>

#include <memory>

namespace impresora::red {

struct LiberarCurl {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using Curl = std::unique_ptr<CURL, LiberarCurl>;

// A new handle, with libcurl's process-wide set-up done once before the first.
Curl nuevo_curl();

// TLS is checked against the machine's trust store as OpenSSL finds it by default (SSL_CERT_FILE
// and SSL_CERT_DIR included), instead of the bundle path compiled into libcurl.
void confiar_en_el_sistema(CURL* curl);

}  // namespace impresora::red
