/*
 * Keeps the process log and the data folder. registrar_linea formats a timestamped line from a
 * test clock if one is set, or else from the system's local time. It writes the line to the file
 * installed in the shared sink; with no file installed, or with a poisoned lock, the line is
 * dropped. The data folder is fixed once, either by fijar_carpeta_de_datos or by the first read
 * falling back to the user's default folder.
 */
#include "impresora/src/registro.hpp"

#include <atomic>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "comun/carpetas.hpp"
#include "comun/panico.hpp"
#include "impresora/src/registro_interno.hpp"

namespace impresora {

namespace {

// Null means the system clock. The release store and acquire load make a clock set on one thread
// visible to loggers on others.
std::atomic<RelojDeRegistro> reloj_de_registro{nullptr};

HoraLocal hora_actual() {
    RelojDeRegistro reloj = reloj_de_registro.load(std::memory_order_acquire);
    return reloj != nullptr ? reloj() : detalle::hora_local_del_sistema();
}

struct CarpetaDeDatos {
    std::mutex mutex;
    std::optional<std::filesystem::path> ruta;
};

// Never destroyed: threads may log or read the folder while the process exits.
CarpetaDeDatos& carpeta() {
    static auto* unica = new CarpetaDeDatos();
    return *unica;
}

}  // namespace

namespace detalle {

SumideroDeRegistro& sumidero_de_registro() {
    static auto* sumidero = new SumideroDeRegistro();
    return *sumidero;
}

}  // namespace detalle

std::string linea_de_registro(const HoraLocal& hora, std::string_view nivel,
                              std::string_view mensaje) {
    // The prefix is zero-padded: month, day and time fields to two digits and the year to four.
    std::string linea =
        fmt::format("[{:04}-{:02}-{:02} {:02}:{:02}:{:02}] {} ", hora.anio, hora.mes, hora.dia,
                    hora.hora, hora.minuto, hora.segundo, nivel);
    std::size_t inicio = linea.size();
    linea.append(mensaje);
    // Only the message part is scanned, and each CR or LF becomes a space, so every call writes
    // exactly one line.
    for (std::size_t i = inicio; i < linea.size(); ++i) {
        if (linea[i] == '\r' || linea[i] == '\n') {
            linea[i] = ' ';
        }
    }
    linea.push_back('\n');
    return linea;
}

void fijar_reloj_de_registro(RelojDeRegistro reloj) {
    reloj_de_registro.store(reloj, std::memory_order_release);
}

void registrar_linea(std::string_view nivel, std::string_view mensaje) {
    // Everything but the write happens before the lock, so the lock covers only the write.
    std::string linea = linea_de_registro(hora_actual(), nivel, mensaje);
    auto guardia = detalle::sumidero_de_registro().bloquear();
    // With no file installed, or a poisoned lock, the line is dropped silently.
    if (guardia.envenenado() || !guardia->has_value()) {
        return;
    }
    detalle::escribir_todo((*guardia)->descriptor(), linea);
}

// -1 marks a moved-from file, so only one owner closes a given descriptor.
ArchivoDeRegistro::ArchivoDeRegistro(ArchivoDeRegistro&& otro) noexcept
    : descriptor_(std::exchange(otro.descriptor_, -1)) {}

ArchivoDeRegistro& ArchivoDeRegistro::operator=(ArchivoDeRegistro&& otro) noexcept {
    // The self-move check keeps the file from closing its own descriptor before taking it back.
    if (this != &otro) {
        detalle::cerrar_descriptor(descriptor_);
        descriptor_ = std::exchange(otro.descriptor_, -1);
    }
    return *this;
}

ArchivoDeRegistro::~ArchivoDeRegistro() {
    detalle::cerrar_descriptor(descriptor_);
}

std::expected<ArchivoDeRegistro, std::string> ArchivoDeRegistro::abrir_para_anexar(
    const std::filesystem::path& ruta) {
    auto descriptor = detalle::abrir_para_anexar(ruta);
    if (!descriptor) {
        return std::unexpected(std::move(descriptor.error()));
    }
    return ArchivoDeRegistro(*descriptor);
}

void instalar_archivo_de_registro(std::optional<ArchivoDeRegistro> archivo) {
    std::optional<ArchivoDeRegistro> anterior;
    {
        auto guardia = detalle::sumidero_de_registro().bloquear();
        if (guardia.envenenado()) {
            return;  // archivo closes on the way out
        }
        // The old file is swapped out under the lock but closed after the lock is released, so
        // loggers waiting on the lock are not held up by the close.
        anterior = std::exchange(*guardia, std::move(archivo));
    }
    // anterior closes here, outside the lock.
}

std::filesystem::path carpeta_de_datos() {
    CarpetaDeDatos& unica = carpeta();
    std::lock_guard bloqueo(unica.mutex);
    // The first read fixes the default for the rest of the process, so a later
    // fijar_carpeta_de_datos returns false.
    if (!unica.ruta) {
        unica.ruta = carpeta_de_datos_por_omision();
    }
    return *unica.ruta;
}

bool fijar_carpeta_de_datos(std::filesystem::path ruta) {
    CarpetaDeDatos& unica = carpeta();
    std::lock_guard bloqueo(unica.mutex);
    if (unica.ruta) {
        return false;
    }
    unica.ruta = std::move(ruta);
    return true;
}

std::filesystem::path carpeta_de_datos_por_omision() {
    auto carpeta = comun::carpeta_de_datos_del_usuario("VorbelImpresora");
    if (!carpeta) {
        // Without a data folder the program cannot go on, so it panics.
        comun::panico("No se pudo preparar la carpeta de datos: " + carpeta.error());
    }
    return *carpeta;
}

std::filesystem::path carpeta_simulada() {
    return carpeta_de_datos() / "simulada";
}

comun::GanchoDePanico gancho_de_panico(comun::GanchoDePanico anterior) {
    // Logs the panic first, then hands it to the hook this one replaces, if there is one.
    return [anterior = std::move(anterior)](const comun::InformacionDePanico& informacion) {
        registrar_linea(NIVEL_ERROR, fmt::format("Algo trono: {}", informacion.descripcion()));
        if (anterior) {
            anterior(informacion);
        }
    };
}

}  // namespace impresora
