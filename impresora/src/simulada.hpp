#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "impresora/src/impresion.hpp"
#include "impresora/src/registro.hpp"

namespace impresora {

inline constexpr std::string_view NOMBRE_SIMULADA = "Simulada (guarda en archivo)";
inline constexpr std::string_view DRIVER_SIMULADA = "Vorbel Impresora";

// The name piece of a saved ticket's files: the title's first 40 characters, each one that is
// not a letter or digit turned into "-", without "-" at either end; "ticket" when nothing is
// left. Never holds a path separator.
std::string limpiar_titulo(std::string_view titulo);

// The printer that saves tickets to files instead of printing them: always listed last, and
// what a cashier uses to try the register without paper.
class ImpresoraSimulada {
  public:
    struct Entorno {
        // Where the files go; read on every use.
        std::function<std::filesystem::path()> carpeta;
        // Local wall-clock time for the file names.
        std::function<HoraLocal()> hora;
        // Job numbers: the first save of a run is 1.
        std::atomic<std::uint32_t>* trabajos;
    };

    // The data folder's "simulada", the system's local time and the process-wide counter.
    static Entorno entorno_del_proceso();

    explicit ImpresoraSimulada(Entorno entorno = entorno_del_proceso());

    // Its record in the printer list.
    Impresora registro() const;

    // Saves the ticket as "{stamp}-{nnn}-{title}.bin" and, when a preview is given (even an
    // empty one), the preview beside it as ".txt".
    ResultadoDeImpresion guardar(std::string_view datos, std::string_view titulo,
                                 std::optional<std::string_view> vista_previa) const;

  private:
    Entorno entorno_;
};

}  // namespace impresora
