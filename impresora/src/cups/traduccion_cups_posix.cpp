/*
 * Translates what CUPS reports about a printer or a job (IPP state numbers and state-reason
 * keywords) into the Windows spooler bits from estado.hpp and vigilante.hpp. Each reason is first
 * split from its suffix by separar_sufijo and looked up in BITS_POR_RAZON through bits_de_razones.
 * bits_de_impresora adds the printer-state and the accepting flag to that. bits_de_trabajo adds
 * the job-state and job-incoming, then passes the printer's reasons through the same lookup and
 * through bits_de_trabajo_por_impresora. The functions keep no state between calls; the two string
 * helpers are independent of the bit mapping.
 */
#include "impresora/src/cups/traduccion_cups.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "impresora/src/estado.hpp"
#include "impresora/src/vigilante.hpp"

namespace impresora::cups {

namespace {

// clave is a view into the caller's string, so it is valid only while that string lives; in
// bits_de_razones that string is an element of the caller's vector.
struct RazonSinSufijo {
    std::string_view clave;
    bool es_error;
};

// At most one suffix is removed: the first of the three that matches. The strict size check keeps
// a reason made only of a suffix whole, so "-error" alone sets no ERROR bit. Example:
// "media-empty-error" gives clave "media-empty" and es_error true; "offline-report" gives
// "offline" and false.
RazonSinSufijo separar_sufijo(std::string_view razon) {
    for (std::string_view sufijo : {"-report", "-warning", "-error"}) {
        if (razon.size() > sufijo.size() && razon.ends_with(sufijo)) {
            return {razon.substr(0, razon.size() - sufijo.size()), sufijo == "-error"};
        }
    }
    return {razon, false};
}

// Searched linearly by an exact match on the stripped keyword, and two keywords may share a bit.
// The 11 in the type must equal the number of rows.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 11> BITS_POR_RAZON{{
    {"offline", ESTADO_SIN_CONEXION},
    {"shutdown", ESTADO_NO_DISPONIBLE},
    {"media-empty", ESTADO_SIN_PAPEL},
    {"media-needed", ESTADO_SIN_PAPEL},
    {"media-jam", ESTADO_PAPEL_ATASCADO},
    {"paused", ESTADO_PAUSADA},
    {"door-open", ESTADO_PUERTA_ABIERTA},
    {"cover-open", ESTADO_PUERTA_ABIERTA},
    {"output-area-full", ESTADO_BANDEJA_LLENA},
    {"toner-low", ESTADO_POCO_TONER},
    {"toner-empty", ESTADO_SIN_TONER},
}};

// Bits are OR-ed, so repeated reasons change nothing and an empty list gives 0. An unknown keyword
// with -error still sets ERROR. Example: {"media-jam-error"} gives ESTADO_CON_ERROR |
// ESTADO_PAPEL_ATASCADO = 0x2 | 0x8 = 0xA.
std::uint32_t bits_de_razones(const std::vector<std::string>& razones) {
    std::uint32_t bits = 0;
    for (const std::string& razon : razones) {
        RazonSinSufijo partes = separar_sufijo(razon);
        if (partes.es_error) {
            bits |= ESTADO_CON_ERROR;
        }
        auto fila = std::find_if(BITS_POR_RAZON.begin(), BITS_POR_RAZON.end(),
                                 [&](const auto& par) { return par.first == partes.clave; });
        if (fila != BITS_POR_RAZON.end()) {
            bits |= fila->second;
        }
    }
    return bits;
}

// Pending (3) and any value outside 4..9 fall to the default 0.
std::uint32_t bits_de_estado_de_trabajo(int estado) {
    switch (estado) {
        case TRABAJO_RETENIDO:
            return TRABAJO_PAUSADO;
        case TRABAJO_PROCESANDO:
            return TRABAJO_IMPRIMIENDO;
        case TRABAJO_PROCESO_DETENIDO:
            return TRABAJO_IMPRIMIENDO | TRABAJO_PAUSADO;
        case TRABAJO_CANCELADO:
            return TRABAJO_BORRADO;
        case TRABAJO_ABORTADO:
            return TRABAJO_BORRADO | TRABAJO_CON_ERROR;
        case TRABAJO_COMPLETADO:
            return TRABAJO_COMPLETO | TRABAJO_IMPRESO;
        default:
            return 0;
    }
}

// What the printer's own condition means for the job it holds.
std::uint32_t bits_de_trabajo_por_impresora(std::uint32_t impresora) {
    std::uint32_t bits = 0;
    // Only these printer bits reach the job: toner, output bin and PRINTING bits are dropped.
    // Example: printer bits 0x12 (paper out, error) give TRABAJO_SIN_PAPEL | TRABAJO_CON_ERROR.
    if ((impresora & (ESTADO_SIN_CONEXION | ESTADO_NO_DISPONIBLE)) != 0) {
        bits |= TRABAJO_SIN_CONEXION;
    }
    if ((impresora & ESTADO_SIN_PAPEL) != 0) {
        bits |= TRABAJO_SIN_PAPEL;
    }
    if ((impresora & ESTADO_PAUSADA) != 0) {
        bits |= TRABAJO_PAUSADO;
    }
    if ((impresora & (ESTADO_PAPEL_ATASCADO | ESTADO_PUERTA_ABIERTA)) != 0) {
        bits |= TRABAJO_ESPERA_A_ALGUIEN;
    }
    if ((impresora & ESTADO_CON_ERROR) != 0) {
        bits |= TRABAJO_CON_ERROR;
    }
    return bits;
}

// URI scheme syntax: an ASCII letter first, then letters, digits, '+', '-' or '.'. Plain range
// tests, so the locale does not matter.
bool es_letra_de_esquema(char c, bool primera) {
    bool letra = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (primera) {
        return letra;
    }
    return letra || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// An empty scheme is rejected, so "://host" is returned unchanged.
bool es_esquema(std::string_view esquema) {
    if (esquema.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < esquema.size(); ++i) {
        if (!es_letra_de_esquema(esquema[i], i == 0)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The accepting flag sets the attribute independently of printer-state. Idle (3) and unknown
// states add no status bit. Example: state 5 with {"offline-report"} gives status ESTADO_PAUSADA |
// ESTADO_SIN_CONEXION = 0x81.
BitsDeImpresora bits_de_impresora(const EstadoDeImpresoraCups& impresora) {
    BitsDeImpresora bits;
    if (!impresora.acepta_trabajos) {
        bits.atributos |= ATRIBUTO_TRABAJAR_SIN_CONEXION;
    }
    if (impresora.estado == IMPRESORA_PROCESANDO) {
        bits.estado |= ESTADO_IMPRIMIENDO;
    } else if (impresora.estado == IMPRESORA_DETENIDA) {
        bits.estado |= ESTADO_PAUSADA;
    }
    bits.estado |= bits_de_razones(impresora.razones);
    return bits;
}

// "job-incoming" must match exactly; unlike printer reasons, it is not split from any suffix.
std::uint32_t bits_de_trabajo(const EstadoDeTrabajoCups& trabajo) {
    std::uint32_t bits = bits_de_estado_de_trabajo(trabajo.estado);
    if (std::find(trabajo.razones.begin(), trabajo.razones.end(), "job-incoming") !=
        trabajo.razones.end()) {
        bits |= TRABAJO_RECIBIENDOSE;
    }
    // The printer's reasons go through the same suffix and table rules as bits_de_impresora before
    // being turned into job bits.
    return bits | bits_de_trabajo_por_impresora(bits_de_razones(trabajo.razones_de_impresora));
}

std::string uri_sin_credenciales(std::string_view uri) {
    std::size_t separador = uri.find("://");
    if (separador == std::string_view::npos || !es_esquema(uri.substr(0, separador))) {
        return std::string(uri);
    }
    std::size_t inicio = separador + 3;
    std::size_t fin = uri.find_first_of("/?#", inicio);
    std::string_view autoridad =
        uri.substr(inicio, fin == std::string_view::npos ? std::string_view::npos : fin - inicio);
    std::size_t arroba = autoridad.rfind('@');
    if (arroba == std::string_view::npos) {
        return std::string(uri);
    }
    std::string limpia(uri.substr(0, inicio));
    limpia.append(uri.substr(inicio + arroba + 1));
    return limpia;
}

// The length counts bytes. Any byte up to 0x20 covers control characters and space, and bytes from
// 0x80 up pass, so UTF-8 names are accepted.
bool es_nombre_de_cola(std::string_view nombre) {
    if (nombre.empty() || nombre.size() > 127) {
        return false;
    }
    return std::none_of(nombre.begin(), nombre.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == '?' || c == '\'' ||
               c == '"' || c == '#';
    });
}

}  // namespace impresora::cups
