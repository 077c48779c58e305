/*
 * Prepares the browser profile at start-up: it waits for a lock file left by an earlier browser to
 * be released, and moves an origin's stored databases aside when that origin's device record asks
 * for it. The wait polls an injected clock and in-use test, sleeping in bounded slices until the
 * file is free or the limit passes. The set-aside takes the device-record lock and reads the
 * records. It renames each existing candidate folder into a time-stamped destination, then either
 * drops the record or flags it as not set aside. It saves the records before logging any failure,
 * and on a failed rename it reverses the moves already made.
 */
#include "caja/src/equipo/arranque.hpp"

#include <fmt/format.h>

#include <system_error>
#include <thread>
#include <utility>

#include "caja/src/equipo/almacen.hpp"
#include "comun/carpetas.hpp"
#include "comun/error_del_sistema.hpp"

namespace caja::equipo {

namespace {

using std::chrono::nanoseconds;
using std::chrono::steady_clock;

// now - inicio; a reading before the start counts as none.
nanoseconds transcurrido(const RelojDeEspera& reloj, steady_clock::time_point inicio) {
    // An injected clock can read earlier than the start. Clamping to zero keeps the result
    // non-negative, so the remaining time computed from it never exceeds the limit.
    const auto ahora = reloj.ahora();
    return ahora < inicio ? nanoseconds(0)
                          : std::chrono::duration_cast<nanoseconds>(ahora - inicio);
}

// Gives the time spent waiting, measured from the first busy reading. For example, if the lock is
// released after three 250 ms sleeps, it returns about 750 ms.
nanoseconds esperar_mientras_en_uso(
    const std::filesystem::path& lockfile, const RelojDeEspera& reloj,
    const std::function<bool(const std::filesystem::path&)>& en_uso) {
    // A file that is already free costs no clock reading and reports zero.
    if (!en_uso(lockfile)) {
        return nanoseconds(0);
    }
    const auto inicio = reloj.ahora();
    while (true) {
        const nanoseconds pasado = transcurrido(reloj, inicio);
        if (pasado >= ESPERA_DEL_LOCKFILE || !en_uso(lockfile)) {
            break;
        }
        // The last sleep is cut to the time left, so the wait ends at the limit and not a slice
        // past it. For example, at 29.9 s elapsed it sleeps 100 ms.
        reloj.dormir(std::min<nanoseconds>(ESPERA_DEL_LOCKFILE - pasado, SIESTA_DEL_LOCKFILE));
    }
    return transcurrido(reloj, inicio);
}

// What a failed set-aside leaves: the moves undone in reverse, the destination gone when empty.
void deshacer(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& movidas,
              const std::filesystem::path& destino) {
    // Each undo rename is tried whatever happens to the previous one. The error reported to the
    // caller stays the original rename's.
    std::error_code ignorado;
    // Pairs hold (where it is now, where it came from), and the most recent move is undone first.
    for (auto movida = movidas.rbegin(); movida != movidas.rend(); ++movida) {
        std::filesystem::rename(movida->first, movida->second, ignorado);
    }
    if (std::filesystem::is_directory(destino, ignorado)) {
        std::filesystem::remove(destino, ignorado);  // only an empty folder goes
    }
}

// Moves each path into destino under its own file name. With nothing to move, no destination
// folder is created. On the first failed rename it undoes the earlier ones and returns that
// rename's system text.
std::expected<void, std::string> mover_a(const std::vector<std::filesystem::path>& existentes,
                                         const std::filesystem::path& destino) {
    if (existentes.empty()) {
        return {};
    }
    if (auto creada = comun::crear_carpetas(destino); !creada) {
        return creada;
    }
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> movidas;
    for (const auto& ruta : existentes) {
        std::filesystem::path objetivo = destino / ruta.filename();
        std::error_code error;
        std::filesystem::rename(ruta, objetivo, error);
        if (error) {
            deshacer(movidas, destino);
            return std::unexpected(comun::texto_de_error_del_sistema(error.value()));
        }
        // Stored as (new place, old place) so that deshacer renames each one back.
        movidas.emplace_back(std::move(objetivo), ruta);
    }
    return {};
}

void registrar_fallo_del_apartado(std::string_view error) {
    impresora::registrar_linea(impresora::NIVEL_ERROR,
                               fmt::format("No se pudo apartar la base anterior: {}", error));
}

}  // namespace

RelojDeEspera RelojDeEspera::del_sistema() {
    return RelojDeEspera{.ahora = [] { return steady_clock::now(); },
                         .dormir = [](nanoseconds pausa) { std::this_thread::sleep_for(pausa); }};
}

// After the wait the file is tested once more, because the elapsed time alone does not tell a
// release from a timeout.
void esperar_lockfile(const std::filesystem::path& lockfile, const RelojDeEspera& reloj,
                      const std::function<bool(const std::filesystem::path&)>& en_uso) {
    if (!en_uso(lockfile)) {
        return;
    }
    impresora::registrar_linea(impresora::NIVEL_INFO,
                               "Esperando a que WebView2 anterior suelte su lockfile");
    // Truncated to whole milliseconds for the log line.
    const auto milisegundos = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  esperar_mientras_en_uso(lockfile, reloj, en_uso))
                                  .count();
    if (en_uso(lockfile)) {
        impresora::registrar_linea(
            impresora::NIVEL_ERROR,
            fmt::format("Vencio la espera del lockfile de WebView2 despues de {} ms",
                        milisegundos));
    } else {
        impresora::registrar_linea(
            impresora::NIVEL_INFO,
            fmt::format("WebView2 anterior libero el lockfile despues de {} ms", milisegundos));
    }
}

std::filesystem::path destino_de_apartado(const std::filesystem::path& carpeta_de_datos,
                                          const impresora::HoraLocal& sello,
                                          std::string_view base) {
    // Each field is zero-padded, the year to four digits and the rest to two, so folders of one
    // base sort by name in time order.
    return carpeta_de_datos / "bases-guardadas" /
           fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}-{}", sello.anio, sello.mes, sello.dia,
                       sello.hora, sello.minuto, sello.segundo, base);
}

void apartar_base_anterior(const std::filesystem::path& carpeta_webview, const comun::Url& url_caja,
                           const std::filesystem::path& carpeta_de_datos,
                           const impresora::HoraLocal& sello) {
    // The record is keyed by origin text, while the folders and the destination's suffix come from
    // the storage naming of the same URL.
    apartar_carpetas(carpeta_webview, origen_de_url(url_caja),
                     carpetas_para_apartar(carpeta_webview, url_caja),
                     destino_de_apartado(carpeta_de_datos, sello, base_indexeddb(url_caja)));
}

void apartar_carpetas(const std::filesystem::path& carpeta_webview, const std::string& origen,
                      const std::vector<std::filesystem::path>& candidatas,
                      const std::filesystem::path& destino) {
    // The lock is held across read, move and save so that a page message cannot save over this
    // change.
    auto bloqueo = bloquear_equipos();
    Equipos equipos = leer_equipos(carpeta_webview);
    auto equipo = equipos.find(origen);
    // A missing record, or one not marked, leaves everything as it is. A record already flagged
    // no_se_pudo_apartar has apartar false and so is not retried.
    if (equipo == equipos.end() || !equipo->second.apartar) {
        return;
    }
    std::vector<std::filesystem::path> existentes;
    for (const auto& candidata : candidatas) {
        std::error_code error;
        // An error while checking counts as absent. If no candidate exists, mover_a succeeds and
        // the record is still dropped.
        if (std::filesystem::exists(candidata, error)) {
            existentes.push_back(candidata);
        }
    }
    auto movidas = mover_a(existentes, destino);
    if (movidas) {
        equipos.erase(equipo);
    } else {
        // Clearing apartar stops the move from being attempted again at every start. The flag lets
        // the page see the failure.
        equipo->second.apartar = false;
        equipo->second.no_se_pudo_apartar = true;
    }
    auto guardado = guardar_equipos(carpeta_webview, equipos);
    // Only one line is logged: a failed save takes precedence over a failed move.
    if (!guardado) {
        registrar_fallo_del_apartado(guardado.error());
    } else if (!movidas) {
        registrar_fallo_del_apartado(movidas.error());
    }
}

}  // namespace caja::equipo
