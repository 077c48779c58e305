#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "comun/url/url.hpp"

namespace caja::equipo {

// The device the page asked us to remember for one web origin, and whether that origin's stored
// browser data is to be set aside at the next start.
struct Equipo {
    std::string id;
    std::string recordado_en;  // "YYYY-MM-DDThh:mm:ssZ" when we wrote it; carried as read
    bool apartar = false;
    bool no_se_pudo_apartar = false;

    bool operator==(const Equipo&) const = default;
};

// Records by origin text, in ascending byte order of the origin.
using Equipos = std::map<std::string, Equipo>;

inline constexpr std::string_view ARCHIVO_DE_EQUIPOS = "equipo.json";
inline constexpr std::string_view NO_HAY_EQUIPO = "No hay equipo recordado";
// A record takes about a hundred bytes; a file past this is no file of ours and reads as empty.
inline constexpr std::size_t LIMITE_DE_EQUIPOS = 1 << 20;

// "scheme://host[:port]", the port only when it is written and not the scheme's default.
std::string origen_de_url(const comun::Url& url);

// "scheme_host_port.indexeddb.leveldb", the port 0 when it is the scheme's default, the host
// written as the browser writes it into file names (an IPv6 "[::1]" as "[%3A%3A1]").
std::string nombre_indexeddb(const comun::Url& url);

// The identifier unchanged when it has the 8-4-4-4-12 hexadecimal form, else none.
std::optional<std::string> id_equipo_valido(std::optional<std::string_view> texto);

// equipo.json's text: pretty-printed, fixed key order, no final line end, "{}" when empty.
std::string texto_de_equipos(const Equipos& equipos);

// The records of an equipo.json text, or none when anything in it is off: the file holds all
// its records or none.
std::optional<Equipos> equipos_de_texto(std::string_view texto);

// The records of carpeta/equipo.json; a missing, unreadable or invalid file gives none at all, and
// so does anything but a regular file (a FIFO is not waited on) or one past LIMITE_DE_EQUIPOS.
Equipos leer_equipos(const std::filesystem::path& carpeta);

// Replaces carpeta/equipo.json with the records (creating the folder), so that any reader sees
// the old file or the new one whole. Error: the system's text.
std::expected<void, std::string> guardar_equipos(const std::filesystem::path& carpeta,
                                                 const Equipos& equipos);

// The record operations below each read, change and save the whole file. Page messages run
// them on several threads at once, so they take this one lock around that sequence, or the later
// save would silently drop the earlier change. Whoever else changes the file holds it too.
std::unique_lock<std::mutex> bloquear_equipos();

// Remembers id for origen, dropping any earlier record of that origin; the same id again
// changes nothing (its date and flags stay).
std::expected<void, std::string> recordar_equipo(const std::filesystem::path& carpeta,
                                                 const std::string& origen, const std::string& id);

// Forgets origen's record; nothing to forget is a success that writes nothing.
std::expected<void, std::string> olvidar_equipo(const std::filesystem::path& carpeta,
                                                const std::string& origen);

// Marks origen's stored browser data to be set aside at the next start. Error NO_HAY_EQUIPO
// when the origin has no record.
std::expected<void, std::string> marcar_para_apartar(const std::filesystem::path& carpeta,
                                                     const std::string& origen);

// What a folder holds directly (sub-folders and links are not entered nor counted).
struct MedidaDeCarpeta {
    bool existe = false;
    std::uint64_t archivos = 0;
    std::uint64_t bytes = 0;
    std::optional<std::uint64_t> modificada_en;  // newest file's Unix seconds

    bool operator==(const MedidaDeCarpeta&) const = default;
};

MedidaDeCarpeta medir_carpeta(const std::filesystem::path& carpeta);

// Whether another opener holds the file: it exists and an exclusive, non-waiting lock on it
// fails. A missing file, a folder, anything else that is not a regular file (never waited on) or
// one we cannot open is not in use.
bool archivo_en_uso(const std::filesystem::path& ruta);

// "equipo-{pid}-{nanoseconds since 1970}.tmp": a save's temporary file, unique per process and
// moment.
std::string nombre_temporal_de_equipos();

// Removes the temporary files that saves of processes no longer running left in carpeta (a
// save killed half-way leaves its file, whose name nobody reuses). Called at start, before this
// process saves anything, so its own identifier counts as gone too (a dead process may have had
// it). Files of a running process, and any other name, stay.
void quitar_temporales_abandonados(const std::filesystem::path& carpeta);

}  // namespace caja::equipo
