#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "caja/src/equipo/equipo.hpp"
#include "comun/url/url.hpp"
#include "impresora/src/registro.hpp"

namespace caja::equipo {

// What the start-up does with the browser's profile before the window exists.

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

// bases-guardadas/{YYYYMMDD-HHMMSS}-{base} in the data folder.
std::filesystem::path destino_de_apartado(const std::filesystem::path& carpeta_de_datos,
                                          const impresora::HoraLocal& sello, std::string_view base);

// The local wall-clock time, to the second.
impresora::HoraLocal hora_local();

// When the point of sale's record asks for it, moves its stored browser data into
// bases-guardadas (the data folder's) and drops the record; when a move fails, puts back what
// was moved and marks the record noSePudoApartar. Failures are logged; the start-up goes on.
void apartar_base_anterior(const std::filesystem::path& carpeta_webview, const comun::Url& url_caja,
                           const std::filesystem::path& carpeta_de_datos,
                           const impresora::HoraLocal& sello = hora_local());

// The same with the folders to move and their destination given.
void apartar_carpetas(const std::filesystem::path& carpeta_webview, const std::string& origen,
                      const std::vector<std::filesystem::path>& candidatas,
                      const std::filesystem::path& destino);

}  // namespace caja::equipo
