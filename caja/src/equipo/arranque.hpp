#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "caja/src/equipo/datos_equipo.hpp"
#include "caja/src/equipo/equipo.hpp"
#include "caja/src/marco/aplicacion.hpp"
#include "impresora/src/registro.hpp"

namespace caja::equipo {

// The start-up's steps for the browser data and the device record, in the order the set-up
// runs them, before the window exists.

// The browser data folder: the layer's application-local data folder (not created here). Logs
// it; an error ends the set-up.
std::expected<std::filesystem::path, std::string> carpeta_del_navegador(
    const marco::Aplicacion& aplicacion);

// Time as the lock-file wait sees it, so tests can run its 30 seconds at once.
struct RelojDeEspera {
    std::function<std::chrono::steady_clock::time_point()> ahora;
    std::function<void(std::chrono::nanoseconds)> dormir;

    static RelojDeEspera del_sistema();
};

inline constexpr std::chrono::seconds ESPERA_DEL_LOCKFILE{30};
inline constexpr std::chrono::milliseconds SIESTA_DEL_LOCKFILE{250};

// Waits, at most 30 s in sleeps of at most 250 ms, while a browser left by an earlier run still
// holds the profile's lock file, and logs how it went. A profile still held does not stop the
// start-up.
void esperar_lockfile(
    const std::filesystem::path& lockfile,
    const RelojDeEspera& reloj = RelojDeEspera::del_sistema(),
    const std::function<bool(const std::filesystem::path&)>& en_uso = archivo_en_uso);

// The built-in point-of-sale address, parsed; one that does not parse is a panic.
comun::Url url_del_punto_de_venta(std::string_view texto = VORBEL_CAJA_URL);

// bases-guardadas/{YYYYMMDD-HHMMSS}-{base} in the data folder.
std::filesystem::path destino_de_apartado(const std::filesystem::path& carpeta_de_datos,
                                          const impresora::HoraLocal& sello, std::string_view base);

// When the point of sale's record asks for it, moves its stored browser data into
// bases-guardadas (the data folder's) and drops the record; when a move fails, puts back what
// was moved and marks the record noSePudoApartar. Failures are logged; the start-up goes on.
void apartar_base_anterior(const DatosEquipo& datos, const std::filesystem::path& carpeta_de_datos,
                           const impresora::HoraLocal& sello);

// The same with the folders to move and their destination given.
void apartar_carpetas(const std::filesystem::path& carpeta_webview, const std::string& origen,
                      const std::vector<std::filesystem::path>& candidatas,
                      const std::filesystem::path& destino);

// Registers DatosEquipo for the page's messages.
void registrar_datos_equipo(marco::Aplicacion& aplicacion, DatosEquipo datos);

// All of the above in order, with the data folder the log already uses. The result is what was
// registered (the point of sale's address is the window's too), or step one's error.
std::expected<DatosEquipo, std::string> preparar_equipo(marco::Aplicacion& aplicacion);

}  // namespace caja::equipo
