#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "comun/panico.hpp"

namespace impresora {

// The two log levels; no other exists.
inline constexpr std::string_view NIVEL_INFO = "INFO";
inline constexpr std::string_view NIVEL_ERROR = "ERROR";

// Appends one time-stamped line to the log. Never fails; before a log file is installed, or for
// good once the sink's lock is poisoned, the line is dropped silently.
void registrar_linea(std::string_view nivel, std::string_view mensaje);

// A wall-clock reading as the log writes it.
struct HoraLocal {
    int anio = 0;
    int mes = 0;
    int dia = 0;
    int hora = 0;
    int minuto = 0;
    int segundo = 0;
};

// The whole line for one entry: "[YYYY-MM-DD hh:mm:ss] LEVEL message\n", every CR and LF of the
// message turned into a blank so that one line of the file is always one entry.
std::string linea_de_registro(const HoraLocal& hora, std::string_view nivel,
                              std::string_view mensaje);

// Where the log reads the time. Tests fix it to assert whole lines; nullptr restores the
// system's local clock.
using RelojDeRegistro = HoraLocal (*)();
void fijar_reloj_de_registro(RelojDeRegistro reloj);

// A log file the sink owns: a plain descriptor written without a buffer of our own.
class ArchivoDeRegistro {
  public:
    explicit ArchivoDeRegistro(int descriptor) : descriptor_(descriptor) {}
    ArchivoDeRegistro(ArchivoDeRegistro&& otro) noexcept;
    ArchivoDeRegistro& operator=(ArchivoDeRegistro&& otro) noexcept;
    ArchivoDeRegistro(const ArchivoDeRegistro&) = delete;
    ArchivoDeRegistro& operator=(const ArchivoDeRegistro&) = delete;
    ~ArchivoDeRegistro();

    // Opens ruta for appending, creating it when missing. Error: "{text} (os error {n})".
    static std::expected<ArchivoDeRegistro, std::string> abrir_para_anexar(
        const std::filesystem::path& ruta);

    int descriptor() const { return descriptor_; }

  private:
    int descriptor_;
};

// Replaces the sink's file (none when the caller failed to open one). With a poisoned sink the
// given file is closed and the sink keeps what it had.
void instalar_archivo_de_registro(std::optional<ArchivoDeRegistro> archivo);

// The data folder: fixed once, by fijar_carpeta_de_datos or by the first read, whichever comes
// first; thread-safe. fijar_carpeta_de_datos tells whether it took effect.
std::filesystem::path carpeta_de_datos();
bool fijar_carpeta_de_datos(std::filesystem::path ruta);
// The agent's own default: the user's data folder "VorbelImpresora" (comun::
// carpeta_de_datos_del_usuario). One in a shared temporary folder that belongs to someone else
// is never used: the read panics, so the caller's work ends and the panic is reported.
std::filesystem::path carpeta_de_datos_por_omision();
// The simulated printer's folder: the data folder joined with "simulada"; never created here.
std::filesystem::path carpeta_simulada();

// A hook that logs "Algo trono: {}" at ERROR, then hands the panic to the hook it replaced.
// Installed as comun::instalar_gancho(gancho_de_panico(comun::gancho_actual())).
comun::GanchoDePanico gancho_de_panico(comun::GanchoDePanico anterior);

}  // namespace impresora
