/*
 * Requests a ticket from the store's API with curl. The credential and the address are screened
 * first, then a POST of "{}" goes out with the bearer header. The body is collected up to
 * MAXIMO_RESPUESTA_DE_BOLETO, and the status and body go to decidir_boleto. Every failure before
 * that point becomes a SinBoleto with a reason.
 */
#include <curl/curl.h>

#include <memory>
#include <string>

#include "comun/utf8.hpp"
#include "impresora/src/red/curl.hpp"
#include "impresora/src/sala/boleto.hpp"
#include "impresora/src/sala/direccion.hpp"
#include "impresora/src/sala/red/red_del_sistema.hpp"

namespace impresora {

namespace {

struct Cuerpo {
    std::string texto;
    bool excedido = false;
};

std::size_t guardar_cuerpo(char* datos, std::size_t, std::size_t largo, void* destino) {
    auto& cuerpo = *static_cast<Cuerpo*>(destino);
    // curl always passes a size of 1 to write callbacks, so largo is the byte count; the sum is
    // checked before appending, so the body never exceeds the limit.
    if (cuerpo.texto.size() + largo > MAXIMO_RESPUESTA_DE_BOLETO) {
        cuerpo.excedido = true;
        return 0;  // curl ends the transfer with a write error
    }
    cuerpo.texto.append(datos, largo);
    return largo;
}

// A credential that would split or end the header line never reaches the wire.
bool sirve_de_encabezado(std::string_view valor) {
    for (char c : valor) {
        auto byte = static_cast<unsigned char>(c);
        // Tab is allowed; CR, LF, other controls and DEL are refused, and bytes from 0x80 up pass.
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

struct LiberarLista {
    void operator()(curl_slist* lista) const { curl_slist_free_all(lista); }
};

}  // namespace

ResultadoDeBoleto pedir_boleto(std::string_view token, std::string_view api,
                               const TiemposDeSala& tiempos) {
    if (!sirve_de_encabezado(token)) {
        return SinBoleto{"La credencial no cabe en un encabezado"};
    }
    if (!direccion_escribible(api)) {
        return SinBoleto{"La direccion de la API no sirve: lleva espacios o caracteres de control"};
    }
    const red::Curl curl = red::nuevo_curl();
    if (!curl) {
        return SinBoleto{"No se pudo preparar el pedido"};
    }
    const std::string direccion = direccion_de_boleto(api);
    const std::string autorizacion = "authorization: Bearer " + std::string(token);
    curl_slist* lista = curl_slist_append(nullptr, autorizacion.c_str());
    lista = curl_slist_append(lista, "content-type: application/json");
    std::unique_ptr<curl_slist, LiberarLista> encabezados(lista);
    const bool solo_https = api.starts_with("https://");
    char error[CURL_ERROR_SIZE] = {};
    Cuerpo cuerpo;

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_URL, direccion.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, solo_https ? "https" : "http,https");
    // Redirects are not followed, so the bearer header goes only to this address; a 302 reaches
    // decidir_boleto and gives "La API contesto 302".
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(tiempos.limite_de_red.count()));
    curl_easy_setopt(c, CURLOPT_USERAGENT, AGENTE_DE_USUARIO);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, encabezados.get());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, "{}");
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 2L);
    red::confiar_en_el_sistema(c);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, guardar_cuerpo);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &cuerpo);

    const CURLcode codigo = curl_easy_perform(c);
    // Checked before the curl code, because the aborted write also fails the transfer and the
    // limit is the clearer reason.
    if (cuerpo.excedido) {
        return SinBoleto{"La respuesta de la API pasa de 10 MiB"};
    }
    if (codigo != CURLE_OK) {
        return SinBoleto{error[0] != '\0' ? std::string(error) : curl_easy_strerror(codigo)};
    }
    // The body must be valid UTF-8 before it is parsed; an invalid one never reaches
    // decidir_boleto.
    if (!comun::es_utf8_valido(cuerpo.texto)) {
        return SinBoleto{"La respuesta de la API no es UTF-8"};
    }
    long estado = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &estado);
    return decidir_boleto(estado, cuerpo.texto);
}

}  // namespace impresora
