#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "comun/panico.hpp"

namespace impresora {

// The two log levels; no other exists.
inline constexpr std::string_view NIVEL_INFO = "INFO";
inline constexpr std::string_view NIVEL_ERROR = "ERROR";

// Appends one time-stamped line to the log. Never fails; before a log file is installed, or for
// good once the sink's lock is poisoned, the line is dropped silently.
void registrar_linea(std::string_view nivel, std::string_view mensaje);

// A log file the sink owns: a plain descriptor written without a buffer of our own.
class ArchivoDeRegistro {
public:
    explicit ArchivoDeRegistro(int descriptor) : descriptor_(descriptor) {}
    ArchivoDeRegistro(ArchivoDeRegistro&& otro) noexcept;
    ArchivoDeRegistro& operator=(ArchivoDeRegistro&& otro) noexcept;
    ArchivoDeRegistro(const ArchivoDeRegistro&) = delete;
    ArchivoDeRegistro& operator=(const ArchivoDeRegistro&) = delete;
    ~ArchivoDeRegistro();

    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

// Replaces the sink's file (none when the caller failed to open one).
void instalar_archivo_de_registro(std::optional<ArchivoDeRegistro> archivo);

// The data folder: fixed once, by fijar_carpeta_de_datos or by the first read, whichever comes
// first; thread-safe.
std::filesystem::path carpeta_de_datos();
bool fijar_carpeta_de_datos(std::filesystem::path ruta);
std::filesystem::path carpeta_de_datos_por_omision();
std::filesystem::path carpeta_simulada();

// Logs "Algo trono: {}" at ERROR, then hands the panic to the hook it replaced.
comun::GanchoDePanico gancho_de_panico(comun::GanchoDePanico anterior);

}  // namespace impresora
