/*
 * Implements the spooler interface on CUPS. listar asks the scheduler for every printer, turns
 * each printer group of the reply into one Impresora and marks the default. enviar confirms the
 * queue, creates a raw job, streams the ticket in pieces, closes the document and starts a watcher
 * thread. The watcher reopens the printer and polls through TrabajoCups, which opens a new
 * connection for each query or cancellation.
 */
#include "impresora/src/cups/cola_cups.hpp"

#include <iterator>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "comun/utf8.hpp"
#include "impresora/src/cups/traduccion_cups.hpp"
#include "impresora/src/estado.hpp"

namespace impresora::cups {

namespace {

// The ticket goes to the scheduler in pieces no larger than this, counting what arrived.
constexpr std::size_t PEDAZO = 64 * 1024;

// The attributes listar requests for each printer; impresora_de reads these and ignores any
// others.
constexpr const char* ATRIBUTOS_DE_LA_LISTA[] = {
    "printer-name",  "printer-make-and-model", "device-uri",
    "printer-state", "printer-state-reasons",  "printer-is-accepting-jobs"};

// Reads one printer's attributes and moves the caller's cursor past them. It stops at the first
// attribute outside the printer group, such as the separator before the next printer, or at the
// end. Attributes the reply lacks leave their fields at the defaults.
Impresora impresora_de(ipp_t* respuesta, ipp_attribute_t*& atributo) {
    Impresora impresora;
    EstadoDeImpresoraCups estado;
    for (; atributo != nullptr && ippGetGroupTag(atributo) == IPP_TAG_PRINTER;
         atributo = ippNextAttribute(respuesta)) {
        std::string_view nombre = ippGetName(atributo) == nullptr ? "" : ippGetName(atributo);
        if (nombre == "printer-name") {
            impresora.nombre = texto_de(atributo);
        } else if (nombre == "printer-make-and-model") {
            impresora.driver = texto_de(atributo);
        } else if (nombre == "device-uri") {
            impresora.puerto = uri_sin_credenciales(texto_de(atributo));
        } else if (nombre == "printer-state") {
            estado.estado = ippGetInteger(atributo, 0);
        } else if (nombre == "printer-state-reasons") {
            estado.razones = textos_de(atributo);
        } else if (nombre == "printer-is-accepting-jobs") {
            estado.acepta_trabajos = ippGetBoolean(atributo, 0) != 0;
        }
    }
    // State, reasons and accepting-jobs are combined first, then turned into the one state word
    // the page sees.
    BitsDeImpresora bits = bits_de_impresora(estado);
    impresora.estado = std::string(palabra_de_estado(bits.atributos, bits.estado));
    return impresora;
}

// Returns none when the scheduler has no default or the request fails; listar then leaves every
// printer's default mark untouched.
std::optional<std::string> predeterminada(http_t* conexion) {
    MensajeIpp respuesta = pedir(conexion, nueva_peticion(IPP_OP_CUPS_GET_DEFAULT));
    if (!respuesta || !ultima_peticion_correcta()) {
        return std::nullopt;
    }
    ipp_attribute_t* nombre = ippFindAttribute(respuesta.get(), "printer-name", IPP_TAG_ZERO);
    const char* texto = nombre == nullptr ? nullptr : ippGetString(nombre, 0, nullptr);
    if (texto == nullptr) {
        return std::nullopt;
    }
    // Decoded with replacement, so a listed name that was emptied for bad bytes never
    // matches it.
    return comun::utf8_con_reemplazo(texto);
}

Fallo fallo_de_cola(std::string_view impresora, std::string_view que, std::string_view error) {
    // Example: printer "Caja" with que "no aceptó el trabajo" gives "\"Caja\" no aceptó el
    // trabajo: " followed by the error.
    return Fallo{fmt::format("\"{}\" {}: {}", impresora, que, error)};
}

// What became of the ticket's bytes on the way to the scheduler.
struct Entrega {
    // Whether the document request was opened, which tells enviar that cupsFinishDocument must
    // run.
    bool empezada = false;
    std::optional<std::string> error;
    std::size_t escritos = 0;
};

Entrega entregar(http_t* conexion, const std::string& impresora, int trabajo,
                 std::string_view datos) {
    Entrega entrega;
    // Sends one raw document, flagged as the job's last one.
    if (cupsStartDocument(conexion, impresora.c_str(), trabajo, nullptr, CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        entrega.error = ultimo_error(conexion);
        return entrega;
    }
    entrega.empezada = true;
    while (entrega.escritos < datos.size()) {
        // Example: 150000 bytes go as 65536, 65536 and 18928. An empty ticket skips the loop and
        // sends an empty document.
        std::string_view pedazo = datos.substr(entrega.escritos, PEDAZO);
        if (cupsWriteRequestData(conexion, pedazo.data(), pedazo.size()) != HTTP_STATUS_CONTINUE) {
            entrega.error = ultimo_error(conexion);
            // Stops at the first refused piece, so escritos counts only the pieces before it.
            break;
        }
        entrega.escritos += pedazo.size();
    }
    return entrega;
}

}  // namespace

TrabajoCups::TrabajoCups(ServidorCups servidor, std::string nombre, std::uint32_t numero)
    : servidor_(std::move(servidor)), nombre_(std::move(nombre)), numero_(numero) {}

std::optional<std::uint32_t> TrabajoCups::estado() {
    // A new connection for each call, closed on return, so nothing stays open between polls.
    auto conexion = conectar(servidor_);
    if (!conexion) {
        return std::nullopt;
    }
    MensajeIpp peticion = nueva_peticion(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(peticion.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                 uri_de_trabajo(numero_).c_str());
    static constexpr const char* ATRIBUTOS[] = {"job-state", "job-state-reasons",
                                                "job-printer-state-reasons"};
    ippAddStrings(peticion.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  std::size(ATRIBUTOS), nullptr, ATRIBUTOS);
    MensajeIpp respuesta = pedir(conexion->get(), std::move(peticion));
    // A refused request, including one for a job the scheduler no longer knows, gives none, the
    // same as an unreachable scheduler.
    if (!respuesta || !ultima_peticion_correcta()) {
        return std::nullopt;
    }
    ipp_attribute_t* estado = ippFindAttribute(respuesta.get(), "job-state", IPP_TAG_ENUM);
    if (estado == nullptr) {
        return std::nullopt;
    }
    return bits_de_trabajo(EstadoDeTrabajoCups{
        .estado = ippGetInteger(estado, 0),
        .razones =
            textos_de(ippFindAttribute(respuesta.get(), "job-state-reasons", IPP_TAG_KEYWORD)),
        .razones_de_impresora = textos_de(
            ippFindAttribute(respuesta.get(), "job-printer-state-reasons", IPP_TAG_KEYWORD))});
}

std::expected<void, std::string> TrabajoCups::cancelar() {
    auto conexion = conectar(servidor_);
    if (!conexion) {
        return std::unexpected(conexion.error());
    }
    // The last argument 0 cancels the job without purging it.
    if (cupsCancelJob2(conexion->get(), nombre_.c_str(), static_cast<int>(numero_), 0) >
        IPP_STATUS_OK_CONFLICTING) {
        return std::unexpected(ultimo_error(conexion->get()));
    }
    return {};
}

ColaCups::ColaCups(ServidorCups servidor, Tiempo tiempo)
    : servidor_(std::move(servidor)), tiempo_(std::move(tiempo)) {}

std::expected<ListaDeImpresoras, std::string> ColaCups::listar() {
    auto conexion = conectar(servidor_);
    if (!conexion) {
        return std::unexpected(
            fmt::format("Windows no dio la lista de impresoras: {}", conexion.error()));
    }
    MensajeIpp peticion = nueva_peticion(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(peticion.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  std::size(ATRIBUTOS_DE_LA_LISTA), nullptr, ATRIBUTOS_DE_LA_LISTA);
    MensajeIpp respuesta = pedir(conexion->get(), std::move(peticion));
    ListaDeImpresoras lista;
    // A scheduler without queues answers "not found": an empty list, not a failure.
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        return lista;
    }
    if (!respuesta || !ultima_peticion_correcta()) {
        return std::unexpected(fmt::format("Windows no dio la lista de impresoras: {}",
                                           ultimo_error(conexion->get())));
    }
    ipp_attribute_t* atributo = ippFirstAttribute(respuesta.get());
    // Attributes outside printer groups, such as the operation group at the start, are skipped one
    // at a time; impresora_de moves the cursor itself.
    while (atributo != nullptr) {
        if (ippGetGroupTag(atributo) != IPP_TAG_PRINTER) {
            atributo = ippNextAttribute(respuesta.get());
            continue;
        }
        lista.push_back(impresora_de(respuesta.get(), atributo));
    }
    // Asked on the same connection after the list: the printer whose name equals the default's is
    // marked true and every other one false.
    if (std::optional<std::string> nombre = predeterminada(conexion->get())) {
        for (Impresora& impresora : lista) {
            impresora.predeterminada = impresora.nombre == *nombre;
        }
    }
    return lista;
}

ResultadoDeImpresion ColaCups::enviar(std::string_view impresora, std::string_view datos,
                                      std::string_view titulo) {
    // Opening also confirms the queue, so an unknown name stops here as NoExiste.
    auto abierta = abrir_impresora(servidor_, impresora);
    if (!abierta) {
        return std::unexpected(std::move(abierta.error()));
    }
    http_t* conexion = abierta->get();
    const std::string nombre(impresora);
    // A C string, as the spooler takes it: the title ends at its first zero character.
    const std::string titulo_c(titulo);

    int trabajo = cupsCreateJob(conexion, nombre.c_str(), titulo_c.c_str(), 0, nullptr);
    if (trabajo <= 0) {
        return std::unexpected(
            fallo_de_cola(impresora, "no aceptó el trabajo", ultimo_error(conexion)));
    }
    Entrega entrega = entregar(conexion, nombre, trabajo, datos);
    // Like closing the page and the document after a failed write: the request the scheduler
    // was reading is closed whenever it was started.
    std::optional<ipp_status_t> cierre;
    std::string error_al_cerrar;
    // The finish status and its text are read at once, because the next libcups call on this
    // thread would replace the last error.
    if (entrega.empezada) {
        cierre = cupsFinishDocument(conexion, nombre.c_str());
        error_al_cerrar = ultimo_error(conexion);
    }
    // Precedence: a write failure, then a byte shortfall, then a failed close; a close failure is
    // reported only when every byte went through.
    if (entrega.error) {
        return std::unexpected(fallo_de_cola(impresora, "no recibió el ticket", *entrega.error));
    }
    if (entrega.escritos != datos.size()) {
        return std::unexpected(Fallo{fmt::format("\"{}\" recibió {} de {} bytes", impresora,
                                                 entrega.escritos, datos.size())});
    }
    if (cierre && *cierre > IPP_STATUS_OK_CONFLICTING) {
        return std::unexpected(fallo_de_cola(impresora, "no cerró el trabajo", error_al_cerrar));
    }
    // The connection is closed before the watcher starts; the watcher opens its own.
    abierta->reset();

    auto numero = static_cast<std::uint32_t>(trabajo);
    // The lambda captures the server, name, number and clock by value, so the watcher does not
    // depend on this queue staying alive.
    lanzar_vigilante([servidor = servidor_, nombre, numero, tiempo = tiempo_] {
        vigilar_trabajo_cups(servidor, nombre, numero, tiempo);
    });
    return numero;
}

void vigilar_trabajo_cups(const ServidorCups& servidor, const std::string& nombre,
                          std::uint32_t numero, const Tiempo& tiempo) {
    // The connection from this check is dropped at once; only whether the printer opens matters.
    if (!abrir_impresora(servidor, nombre)) {
        return;
    }
    TrabajoCups trabajo(servidor, nombre, numero);
    vigilar_trabajo(trabajo, nombre, numero, tiempo);
}

}  // namespace impresora::cups

namespace impresora {

std::unique_ptr<Cola> cola_del_sistema() {
    // The constructor's default argument reads the server from the environment on the thread that
    // calls this.
    return std::make_unique<cups::ColaCups>();
}

}  // namespace impresora
