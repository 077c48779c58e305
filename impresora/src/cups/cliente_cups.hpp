#pragma once

#include <cups/cups.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "impresora/src/impresion.hpp"

// The few libcups calls the printer port makes, each over a connection of its own to a named
// scheduler. libcups keeps its default server per thread, so the port names the server
// explicitly and every thread (page requests, the poller, job watchers) reaches the same one.
namespace impresora::cups {

struct ServidorCups {
    // A host name, or the path of the scheduler's local socket.
    std::string direccion;
    int puerto = 631;
    http_encryption_t cifrado = HTTP_ENCRYPTION_IF_REQUESTED;

    // The scheduler libcups would use on this thread: CUPS_SERVER, then client.conf, then the
    // system's local socket.
    static ServidorCups del_entorno();
    // The scheduler listening on a local socket.
    static ServidorCups del_socket(std::string ruta);
};

struct CerrarConexion {
    void operator()(http_t* conexion) const { httpClose(conexion); }
};
using Conexion = std::unique_ptr<http_t, CerrarConexion>;

struct BorrarIpp {
    void operator()(ipp_t* mensaje) const { ippDelete(mensaje); }
};
using MensajeIpp = std::unique_ptr<ipp_t, BorrarIpp>;

// A connection, or CUPS's text for why none could be made.
std::expected<Conexion, std::string> conectar(const ServidorCups& servidor);

// CUPS's text for the last failure on this thread (the scheduler's message when it sent one).
std::string ultimo_error(http_t* conexion = nullptr);

// Whether the last request on this thread succeeded.
bool ultima_peticion_correcta();

// Sends an IPP request and returns the reply; check ultima_peticion_correcta() for the status.
MensajeIpp pedir(http_t* conexion, MensajeIpp peticion);

// A new request with the attributes every request carries (and requesting-user-name).
MensajeIpp nueva_peticion(ipp_op_t operacion);

std::string uri_de_impresora(std::string_view nombre);
std::string uri_de_trabajo(std::uint32_t trabajo);

// An attribute's first text, strictly: empty when missing or not valid UTF-8.
std::string texto_de(ipp_attribute_t* atributo);
// Every text of an attribute.
std::vector<std::string> textos_de(ipp_attribute_t* atributo);

// Opens the printer for a job or a watch: a connection on which the scheduler has confirmed
// that the queue exists. NoExiste for a name the scheduler does not know (or could never hold).
std::expected<Conexion, FalloDeImpresion> abrir_impresora(const ServidorCups& servidor,
                                                          std::string_view nombre);

}  // namespace impresora::cups
