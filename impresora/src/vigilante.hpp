#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The stuck-job watcher: every job handed to the spooler is followed until it leaves the queue,
// and one that stays held up (paused or offline printer, no paper, waiting for someone) is
// cancelled so it does not come out much later with nobody at the register. The job's state is
// read as the Windows spooler's job status bits (JOB_INFO_1 Status); other systems translate
// into them so the rule is written once.
namespace impresora {

// Held up.
inline constexpr std::uint32_t TRABAJO_PAUSADO = 0x1;             // JOB_STATUS_PAUSED
inline constexpr std::uint32_t TRABAJO_CON_ERROR = 0x2;           // JOB_STATUS_ERROR
inline constexpr std::uint32_t TRABAJO_SIN_CONEXION = 0x20;       // JOB_STATUS_OFFLINE
inline constexpr std::uint32_t TRABAJO_SIN_PAPEL = 0x40;          // JOB_STATUS_PAPEROUT
inline constexpr std::uint32_t TRABAJO_BLOQUEADO = 0x200;         // JOB_STATUS_BLOCKED_DEVQ
inline constexpr std::uint32_t TRABAJO_ESPERA_A_ALGUIEN = 0x400;  // JOB_STATUS_USER_INTERVENTION
// Done.
inline constexpr std::uint32_t TRABAJO_BORRANDOSE = 0x4;   // JOB_STATUS_DELETING
inline constexpr std::uint32_t TRABAJO_IMPRESO = 0x80;     // JOB_STATUS_PRINTED
inline constexpr std::uint32_t TRABAJO_BORRADO = 0x100;    // JOB_STATUS_DELETED
inline constexpr std::uint32_t TRABAJO_COMPLETO = 0x1000;  // JOB_STATUS_COMPLETE
// Neither: only the printing bit and the held-up bits tell a job that prints normally.
inline constexpr std::uint32_t TRABAJO_RECIBIENDOSE = 0x8;  // JOB_STATUS_SPOOLING
inline constexpr std::uint32_t TRABAJO_IMPRIMIENDO = 0x10;  // JOB_STATUS_PRINTING

inline constexpr std::uint32_t TRABAJO_TERMINADO =
    TRABAJO_BORRANDOSE | TRABAJO_IMPRESO | TRABAJO_BORRADO | TRABAJO_COMPLETO;
inline constexpr std::uint32_t TRABAJO_DETENIDO = TRABAJO_PAUSADO | TRABAJO_CON_ERROR |
                                                  TRABAJO_SIN_CONEXION | TRABAJO_SIN_PAPEL |
                                                  TRABAJO_BLOQUEADO | TRABAJO_ESPERA_A_ALGUIEN;

inline constexpr std::chrono::seconds PAUSA_ENTRE_CONSULTAS{5};
// Any job may sit this long before it counts as stuck.
inline constexpr std::chrono::seconds GRACIA{120};
// A job that prints without being held up may take this long.
inline constexpr std::chrono::seconds TOLERANCIA_AL_IMPRIMIR{600};

enum class Decision { terminar, seguir, cancelar };

// One poll's decision, from the job's status bits (none when the job could not be queried: it
// left the queue or the query failed) and the whole seconds since the watch began.
Decision decidir(std::optional<std::uint32_t> estado, std::chrono::seconds transcurrido);

// The clock and the sleep of a watch, so tests can run minutes of it in no time.
struct Tiempo {
    std::function<std::chrono::steady_clock::time_point()> ahora;
    std::function<void(std::chrono::steady_clock::duration)> dormir;

    static Tiempo del_sistema();
};

// One job in a spooler queue, opened for watching.
class TrabajoEnCola {
  public:
    virtual ~TrabajoEnCola() = default;
    // The job's status bits, or none when it cannot be queried.
    virtual std::optional<std::uint32_t> estado() = 0;
    // Cancels the job; the failure is the system's text.
    virtual std::expected<void, std::string> cancelar() = 0;
};

// Follows job number numero of printer nombre until it is done, gone, or cancelled; logs a
// cancellation, or a failed one, at ERROR.
void vigilar_trabajo(TrabajoEnCola& trabajo, std::string_view nombre, std::uint32_t numero,
                     const Tiempo& tiempo);

// Runs a watch on a detached thread of its own: nobody waits for it, and a failure inside ends
// only that thread. When the system refuses the thread, this panics.
void lanzar_vigilante(std::function<void()> vigilancia);

}  // namespace impresora
