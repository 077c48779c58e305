/*
 * Wraps the libcups calls the printer port uses. conectar opens a connection with bounded waits
 * and no password prompt, nueva_peticion and pedir build and send IPP requests, and ultimo_error
 * and ultima_peticion_correcta read libcups's per-thread last status. Those two must therefore run
 * on the requesting thread before its next request. abrir_impresora combines the others to confirm
 * that a queue exists.
 */
#include "impresora/src/cups/cliente_cups.hpp"

#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "comun/utf8.hpp"
#include "impresora/src/cups/traduccion_cups.hpp"

namespace impresora::cups {

namespace {

// Long enough for a busy scheduler, short enough that a hung one cannot hold a print (and the
// register's busy mark) for good.
constexpr int ESPERA_AL_CONECTAR_MS = 30000;
constexpr double ESPERA_DE_RESPUESTA_S = 30.0;

// A background program has nobody to type a password: a scheduler that asks for one gets none,
// and the request fails instead of waiting on a terminal.
const char* sin_contrasena(const char*, http_t*, const char*, const char*, void*) {
    // A null answer tells libcups there is no password, so the request ends with its
    // authentication failure.
    return nullptr;
}

std::string texto_o_vacio(const char* texto) {
    return texto == nullptr ? std::string() : std::string(texto);
}

}  // namespace

ServidorCups ServidorCups::del_entorno() {
    return ServidorCups{
        .direccion = texto_o_vacio(cupsServer()), .puerto = ippPort(), .cifrado = cupsEncryption()};
}

ServidorCups ServidorCups::del_socket(std::string ruta) {
    return ServidorCups{
        .direccion = std::move(ruta), .puerto = 631, .cifrado = HTTP_ENCRYPTION_IF_REQUESTED};
}

std::expected<Conexion, std::string> conectar(const ServidorCups& servidor) {
    // libcups keeps the callback per thread.
    cupsSetPasswordCB2(sin_contrasena, nullptr);
    // AF_UNSPEC accepts any address family; the connection blocks, and opening it waits at most 30
    // seconds.
    Conexion conexion(httpConnect2(servidor.direccion.c_str(), servidor.puerto, nullptr, AF_UNSPEC,
                                   servidor.cifrado, 1, ESPERA_AL_CONECTAR_MS, nullptr));
    if (!conexion) {
        return std::unexpected(ultimo_error());
    }
    // From here on, each wait for a reply on this connection is limited to 30 seconds.
    httpSetTimeout(conexion.get(), ESPERA_DE_RESPUESTA_S, nullptr, nullptr);
    return conexion;
}

std::string ultimo_error(http_t* conexion) {
    // Fallback order: libcups's own message, then the connection's system error, then the text of
    // the bare IPP status.
    if (const char* texto = cupsLastErrorString(); texto != nullptr && *texto != '\0') {
        return texto;
    }
    if (conexion != nullptr && httpError(conexion) != 0) {
        return std::strerror(httpError(conexion));
    }
    return ippErrorString(cupsLastError());
}

bool ultima_peticion_correcta() {
    // IPP status codes 0 to 2 are the successful ones; anything numerically above OK_CONFLICTING
    // is an error.
    return cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
}

MensajeIpp pedir(http_t* conexion, MensajeIpp peticion) {
    // cupsDoRequest takes the request and frees it.
    return MensajeIpp(cupsDoRequest(conexion, peticion.release(), "/"));
}

MensajeIpp nueva_peticion(ipp_op_t operacion) {
    MensajeIpp peticion(ippNewRequest(operacion));
    ippAddString(peticion.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return peticion;
}

std::string uri_de_impresora(std::string_view nombre) {
    char uri[HTTP_MAX_URI];
    std::string nombre_c(nombre);
    // HTTP_URI_CODING_ALL percent-encodes the name, so a name with a space still gives a valid URI
    // on the local scheduler's port.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", nombre_c.c_str());
    return uri;
}

std::string uri_de_trabajo(std::uint32_t trabajo) {
    return fmt::format("ipp://localhost/jobs/{}", trabajo);
}

std::string texto_de(ipp_attribute_t* atributo) {
    const char* texto = atributo == nullptr ? nullptr : ippGetString(atributo, 0, nullptr);
    // Unlike textos_de, this turns a value with invalid UTF-8 into an empty string instead of
    // keeping it.
    if (texto == nullptr || !comun::es_utf8_valido(texto)) {
        return {};
    }
    return texto;
}

std::vector<std::string> textos_de(ipp_attribute_t* atributo) {
    std::vector<std::string> textos;
    for (int i = 0; atributo != nullptr && i < ippGetCount(atributo); ++i) {
        if (const char* texto = ippGetString(atributo, i, nullptr)) {
            textos.emplace_back(texto);
        }
    }
    return textos;
}

std::expected<Conexion, FalloDeImpresion> abrir_impresora(const ServidorCups& servidor,
                                                          std::string_view nombre) {
    auto no_existe = [&] {
        return std::unexpected(NoExiste{fmt::format("No existe la impresora \"{}\"", nombre)});
    };
    // A name that could never be a queue is refused before any connection is made.
    if (!es_nombre_de_cola(nombre)) {
        return no_existe();
    }
    auto conexion = conectar(servidor);
    if (!conexion) {
        return std::unexpected(
            Fallo{fmt::format("No se pudo abrir \"{}\": {}", nombre, conexion.error())});
    }
    MensajeIpp peticion = nueva_peticion(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(peticion.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 uri_de_impresora(nombre).c_str());
    // Only printer-name is requested, because the reply's status is all the check needs.
    ippAddString(peticion.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                 nullptr, "printer-name");
    MensajeIpp respuesta = pedir(conexion->get(), std::move(peticion));
    // This is tested before the general status, so an unknown queue gives NoExiste rather than
    // Fallo.
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        return no_existe();
    }
    if (!ultima_peticion_correcta()) {
        return std::unexpected(Fallo{
            fmt::format("No se pudo abrir \"{}\": {}", nombre, ultimo_error(conexion->get()))});
    }
    return std::move(*conexion);
}

}  // namespace impresora::cups
