#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How CUPS's view of printers and jobs reads in the spooler bits the portable rules decide on
// (estado.hpp, vigilante.hpp). One mapping, kept here and tested as a table.
namespace impresora::cups {

// IPP printer-state.
inline constexpr int IMPRESORA_INACTIVA = 3;
inline constexpr int IMPRESORA_PROCESANDO = 4;
inline constexpr int IMPRESORA_DETENIDA = 5;

// IPP job-state.
inline constexpr int TRABAJO_PENDIENTE = 3;
inline constexpr int TRABAJO_RETENIDO = 4;
inline constexpr int TRABAJO_PROCESANDO = 5;
inline constexpr int TRABAJO_PROCESO_DETENIDO = 6;
inline constexpr int TRABAJO_CANCELADO = 7;
inline constexpr int TRABAJO_ABORTADO = 8;
inline constexpr int TRABAJO_COMPLETADO = 9;

struct EstadoDeImpresoraCups {
    int estado = IMPRESORA_INACTIVA;   // printer-state
    std::vector<std::string> razones;  // printer-state-reasons
    bool acepta_trabajos = true;       // printer-is-accepting-jobs
};

struct BitsDeImpresora {
    std::uint32_t atributos = 0;
    std::uint32_t estado = 0;
    bool operator==(const BitsDeImpresora&) const = default;
};

// printer-state: processing is PRINTING, stopped (cupsdisable) is PAUSED. A queue that refuses
// jobs (cupsreject) prints nothing until someone accepts again: WORK_OFFLINE. Each reason counts
// by its keyword without the -report/-warning/-error suffix (CUPS says "offline-report" for an
// offline printer), and any reason ending in -error adds ERROR:
//   offline -> OFFLINE                 shutdown -> NOT_AVAILABLE
//   media-empty, media-needed -> PAPER_OUT
//   media-jam -> PAPER_JAM             paused -> PAUSED
//   door-open, cover-open -> DOOR_OPEN output-area-full -> OUTPUT_BIN_FULL
//   toner-low -> TONER_LOW             toner-empty -> NO_TONER
BitsDeImpresora bits_de_impresora(const EstadoDeImpresoraCups& impresora);

struct EstadoDeTrabajoCups {
    int estado = TRABAJO_PENDIENTE;                 // job-state
    std::vector<std::string> razones;               // job-state-reasons
    std::vector<std::string> razones_de_impresora;  // job-printer-state-reasons
};

// job-state: pending is 0 (a job waiting its turn, or on a paused queue, as Windows shows it),
// pending-held PAUSED, processing PRINTING, processing-stopped PRINTING and PAUSED, canceled
// DELETED, aborted DELETED and ERROR, completed COMPLETE and PRINTED. The reason job-incoming
// (the document is still arriving) is SPOOLING. The printer's reasons while it has the job say
// what holds it up: offline or shut down is OFFLINE, no paper PAPEROUT, paused PAUSED, a jam or
// an open cover USER_INTERVENTION, any -error reason ERROR.
std::uint32_t bits_de_trabajo(const EstadoDeTrabajoCups& trabajo);

// A device URI as it may be shown: without the user information (user:password@) that some
// backends keep in it.
std::string uri_sin_credenciales(std::string_view uri);

// Whether CUPS could hold a queue of that name: 1 to 127 bytes, none of them a control
// character, blank, DEL, "/", "\", "?", "'", "\"" or "#".
bool es_nombre_de_cola(std::string_view nombre);

}  // namespace impresora::cups
