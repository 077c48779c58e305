/*
 * Keeps the per-origin device records in equipo.json with a strict JSON reader, a fixed-format
 * writer, a whole-file read and an atomic-replace save. The record operations run their
 * read-modify-save under one process-wide mutex. The file also derives origin and browser storage
 * names from a URL, validates device ids, measures a folder's direct files, and names and cleans
 * up temporary save files by process id. Each record operation takes bloquear_equipos and reads
 * the whole file, where an invalid file reads as empty. It then changes the map and writes it back
 * through a temporary file named for the process and the moment.
 */
#include "caja/src/equipo/equipo.hpp"

#include <fmt/format.h>

#include <chrono>
#include <limits>
#include <system_error>

#include "caja/src/equipo/sistema.hpp"
#include "comun/archivo.hpp"
#include "comun/carpetas.hpp"
#include "comun/entero.hpp"
#include "comun/json/escritor.hpp"
#include "comun/json/lector_continuo.hpp"
#include "comun/utf8.hpp"

namespace caja::equipo {

namespace {

using comun::json::LectorContinuo;

// An empty piece passes this check; callers check the length first.
bool es_hexadecimal(std::string_view pieza) {
    for (char c : pieza) {
        if (comun::valor_hex(c) < 0) {
            return false;
        }
    }
    return true;
}

// The current UTC time to the second, as recordadoEn holds it.
std::string ahora_en_utc() {
    using namespace std::chrono;
    // Flooring to seconds first drops any fraction. Flooring to days gives midnight UTC, and the
    // remainder splits into the time of day: for example, 3725 s after midnight becomes 01:02:05.
    const auto ahora = floor<seconds>(system_clock::now());
    const auto dia = floor<days>(ahora);
    const year_month_day fecha(dia);
    const hh_mm_ss hora(ahora - dia);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(fecha.year()),
                       static_cast<unsigned>(fecha.month()), static_cast<unsigned>(fecha.day()),
                       hora.hours().count(), hora.minutes().count(), hora.seconds().count());
}

// One record's members, each at most once; other members are passed over.
std::optional<Equipo> leer_equipo(LectorContinuo& lector) {
    // Anything but an object here fails the whole file.
    if (lector.mirar() != '{' || !lector.entrar()) {
        return std::nullopt;
    }
    lector.tomar();
    std::optional<std::string> id;
    std::optional<std::string> recordado_en;
    std::optional<bool> apartar;
    std::optional<bool> no_se_pudo_apartar;
    // Rejects a second occurrence of a member (the field is already set) and a missing colon. The
    // value is read through a member-function pointer, so one lambda serves both text and boolean
    // members. A value of the wrong type, such as "apartar": "yes", fails the record.
    auto leer = [&lector](auto& campo, auto leer_valor) {
        if (campo || !lector.leer_dos_puntos()) {
            return false;
        }
        auto valor = (lector.*leer_valor)();
        if (!valor) {
            return false;
        }
        campo = std::move(*valor);
        return true;
    };
    bool primero = true;
    while (true) {
        // An empty outer optional is a syntax error; an empty inner one means the object has no
        // more members.
        auto nombre = lector.siguiente_nombre(primero);
        if (!nombre) {
            return std::nullopt;
        }
        if (!*nombre) {
            break;
        }
        bool leido;
        if (**nombre == "id") {
            leido = leer(id, &LectorContinuo::leer_texto);
        } else if (**nombre == "recordadoEn") {
            leido = leer(recordado_en, &LectorContinuo::leer_texto);
        } else if (**nombre == "apartar") {
            leido = leer(apartar, &LectorContinuo::leer_booleano);
        } else if (**nombre == "noSePudoApartar") {
            leido = leer(no_se_pudo_apartar, &LectorContinuo::leer_booleano);
        } else {
            // Unknown members are skipped rather than rejected. They are not kept, though, and
            // escribir_equipo writes only the four known ones on the next save.
            leido = lector.saltar_valor().has_value();
        }
        if (!leido) {
            return std::nullopt;
        }
    }
    // id and recordadoEn are required, while the flags default to false. The id is not checked
    // against the 8-4-4-4-12 form here.
    if (!lector.cerrar_objeto() || !id || !recordado_en) {
        return std::nullopt;
    }
    lector.salir();
    return Equipo{.id = std::move(*id),
                  .recordado_en = std::move(*recordado_en),
                  .apartar = apartar.value_or(false),
                  .no_se_pudo_apartar = no_se_pudo_apartar.value_or(false)};
}

// The browser writes a host into a file name with the bytes a file name cannot hold (controls,
// the colons of an IPv6 address, slashes and the like) as "%XX", upper-case hexadecimal.
std::string nombre_de_archivo_del_navegador(std::string_view texto) {
    // For example, a backslash (0x5C) becomes "%5C". Bytes from 0x80 upward pass through
    // unchanged.
    constexpr std::string_view PROHIBIDOS = "\"*/:<>?\\|";
    std::string nombre;
    for (const char c : texto) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || PROHIBIDOS.find(c) != std::string_view::npos) {
            nombre += fmt::format("%{:02X}", byte);
        } else {
            nombre += c;
        }
    }
    return nombre;
}

void escribir_miembro(std::string& salida, std::string_view sangria, std::string_view clave) {
    salida += sangria;
    comun::json::escribir_cadena(salida, clave);
    salida += ": ";
}

// Members are written in a fixed order, and the flags only when true, so a default record has just
// id and recordadoEn. The closing brace is indented two spaces to line up with the record's key
// under the top-level object.
void escribir_equipo(std::string& salida, const Equipo& equipo) {
    salida += "{\n";
    escribir_miembro(salida, "    ", "id");
    comun::json::escribir_cadena(salida, equipo.id);
    salida += ",\n";
    escribir_miembro(salida, "    ", "recordadoEn");
    comun::json::escribir_cadena(salida, equipo.recordado_en);
    if (equipo.apartar) {
        salida += ",\n";
        escribir_miembro(salida, "    ", "apartar");
        salida += "true";
    }
    if (equipo.no_se_pudo_apartar) {
        salida += ",\n";
        escribir_miembro(salida, "    ", "noSePudoApartar");
        salida += "true";
    }
    salida += "\n  }";
}

}  // namespace

std::string origen_de_url(const comun::Url& url) {
    std::string origen = fmt::format("{}://{}", url.esquema(), url.host().value_or(""));
    if (auto puerto = url.puerto()) {
        origen += fmt::format(":{}", *puerto);
    }
    return origen;
}

std::string nombre_indexeddb(const comun::Url& url) {
    return fmt::format("{}_{}_{}.indexeddb.leveldb", url.esquema(),
                       nombre_de_archivo_del_navegador(url.host().value_or("")),
                       url.puerto().value_or(0));
}

std::optional<std::string> id_equipo_valido(std::optional<std::string_view> texto) {
    if (!texto) {
        return std::nullopt;
    }
    // Each piece but the last must end at a dash and have its exact length in hex digits; the last
    // must contain no dash. For example, "12345678-1234-1234-1234-123456789abc" passes, while the
    // same id with "-0" appended fails the last check. The text is returned unchanged, with no
    // case folding.
    constexpr std::size_t largos[] = {8, 4, 4, 4, 12};
    std::string_view resto = *texto;
    for (std::size_t i = 0; i < std::size(largos); ++i) {
        const bool ultima = i + 1 == std::size(largos);
        const std::size_t guion = resto.find('-');
        const std::string_view pieza = ultima ? resto : resto.substr(0, guion);
        if ((ultima ? guion != std::string_view::npos : guion == std::string_view::npos) ||
            pieza.size() != largos[i] || !es_hexadecimal(pieza)) {
            return std::nullopt;
        }
        resto.remove_prefix(ultima ? resto.size() : guion + 1);
    }
    return std::string(*texto);
}

std::string texto_de_equipos(const Equipos& equipos) {
    // A literal is used so that an empty map does not produce "{\n\n}".
    if (equipos.empty()) {
        return "{}";
    }
    std::string salida = "{\n";
    bool primero = true;
    // The map iterates in ascending origin order, so the same records always give the same bytes.
    for (const auto& [origen, equipo] : equipos) {
        if (!primero) {
            salida += ",\n";
        }
        primero = false;
        escribir_miembro(salida, "  ", origen);
        escribir_equipo(salida, equipo);
    }
    salida += "\n}";
    return salida;
}

std::optional<Equipos> equipos_de_texto(std::string_view texto) {
    // The reader passes over unknown members without checking their bytes; the file is all or
    // nothing, so the whole text must be UTF-8.
    if (!comun::es_utf8_valido(texto)) {
        return std::nullopt;
    }
    LectorContinuo lector(texto);
    if (lector.mirar() != '{' || !lector.entrar()) {
        return std::nullopt;
    }
    lector.tomar();
    Equipos equipos;
    bool primero = true;
    while (true) {
        auto origen = lector.siguiente_nombre(primero);
        if (!origen) {
            return std::nullopt;
        }
        if (!*origen) {
            break;
        }
        if (!lector.leer_dos_puntos()) {
            return std::nullopt;
        }
        auto equipo = leer_equipo(lector);
        if (!equipo) {
            return std::nullopt;
        }
        // A repeated origin key keeps its last record, unlike a repeated member inside a record,
        // which fails.
        equipos.insert_or_assign(std::move(**origen), std::move(*equipo));
    }
    if (!lector.cerrar_objeto() || !lector.terminar()) {
        return std::nullopt;
    }
    return equipos;
}

Equipos leer_equipos(const std::filesystem::path& carpeta) {
    // Any failure, an oversized file included, reads as no records. The next record operation then
    // saves over an invalid file, keeping only its own change.
    auto texto = comun::leer_archivo_regular(carpeta / ARCHIVO_DE_EQUIPOS, LIMITE_DE_EQUIPOS);
    if (!texto) {
        return {};
    }
    return equipos_de_texto(*texto).value_or(Equipos{});
}

std::expected<void, std::string> guardar_equipos(const std::filesystem::path& carpeta,
                                                 const Equipos& equipos) {
    if (auto creada = comun::crear_carpetas(carpeta); !creada) {
        return creada;
    }
    // Each save gets a fresh temporary name, from the process id and the current nanoseconds.
    return reemplazar_archivo(carpeta / ARCHIVO_DE_EQUIPOS, carpeta / nombre_temporal_de_equipos(),
                              texto_de_equipos(equipos));
}

std::unique_lock<std::mutex> bloquear_equipos() {
    // A function-local static is initialized once even when several threads call at once. It
    // serializes threads of this process only.
    static std::mutex cerrojo;
    return std::unique_lock(cerrojo);
}

std::expected<void, std::string> recordar_equipo(const std::filesystem::path& carpeta,
                                                 const std::string& origen, const std::string& id) {
    auto bloqueo = bloquear_equipos();
    Equipos equipos = leer_equipos(carpeta);
    // The same id writes nothing and keeps the date and flags. A different id replaces the whole
    // record, with both flags cleared.
    if (auto actual = equipos.find(origen); actual != equipos.end() && actual->second.id == id) {
        return {};
    }
    equipos.insert_or_assign(origen, Equipo{.id = id, .recordado_en = ahora_en_utc()});
    return guardar_equipos(carpeta, equipos);
}

std::expected<void, std::string> olvidar_equipo(const std::filesystem::path& carpeta,
                                                const std::string& origen) {
    auto bloqueo = bloquear_equipos();
    Equipos equipos = leer_equipos(carpeta);
    // Nothing erased means nothing written, and no folder is created either.
    if (equipos.erase(origen) == 0) {
        return {};
    }
    return guardar_equipos(carpeta, equipos);
}

std::expected<void, std::string> marcar_para_apartar(const std::filesystem::path& carpeta,
                                                     const std::string& origen) {
    auto bloqueo = bloquear_equipos();
    Equipos equipos = leer_equipos(carpeta);
    auto equipo = equipos.find(origen);
    if (equipo == equipos.end()) {
        return std::unexpected(std::string(NO_HAY_EQUIPO));
    }
    equipo->second.apartar = true;
    // Clears an earlier failure, so the page stops reporting it until the next attempt.
    equipo->second.no_se_pudo_apartar = false;
    return guardar_equipos(carpeta, equipos);
}

MedidaDeCarpeta medir_carpeta(const std::filesystem::path& carpeta) {
    std::error_code error;
    std::filesystem::directory_iterator entrada(carpeta, error);
    if (error) {
        // When the folder cannot be listed, existe reports whether the path is still a directory.
        // An unreadable folder therefore measures as existing and empty, and a missing path as not
        // existing.
        return MedidaDeCarpeta{.existe = std::filesystem::is_directory(carpeta, error)};
    }
    MedidaDeCarpeta medida{.existe = true};
    for (; entrada != std::filesystem::directory_iterator(); entrada.increment(error)) {
        // A listing error stops the scan and keeps the counts gathered so far.
        if (error) {
            break;
        }
        std::error_code error_de_entrada;
        // symlink_status does not follow links, so a link to a file is skipped, not counted.
        auto estado = entrada->symlink_status(error_de_entrada);
        if (error_de_entrada || std::filesystem::is_directory(estado) ||
            std::filesystem::is_symlink(estado)) {
            continue;
        }
        const std::uintmax_t tamano = entrada->file_size(error_de_entrada);
        const auto escrito = entrada->last_write_time(error_de_entrada);
        if (error_de_entrada) {
            continue;
        }
        medida.archivos += 1;
        medida.bytes += tamano;
        using namespace std::chrono;
        // Times before 1970 are left out. For example, files at 100 s and 250 s leave
        // modificada_en at 250.
        const auto segundos = floor<seconds>(file_clock::to_sys(escrito)).time_since_epoch();
        if (segundos.count() >= 0) {
            const auto valor = static_cast<std::uint64_t>(segundos.count());
            medida.modificada_en = std::max(medida.modificada_en.value_or(0), valor);
        }
    }
    return medida;
}

namespace {

// The process identifier in a temporary file's name "equipo-{pid}-{nanoseconds}.tmp", or none
// for any other name.
std::optional<long> proceso_del_temporal(std::string_view nombre) {
    // For example, "equipo-1234-567.tmp" gives 1234, while "equipo-1234-.tmp" and "equipo-x-5.tmp"
    // give none.
    constexpr std::string_view INICIO = "equipo-";
    constexpr std::string_view FIN = ".tmp";
    if (!nombre.starts_with(INICIO) || !nombre.ends_with(FIN)) {
        return std::nullopt;
    }
    nombre = nombre.substr(INICIO.size(), nombre.size() - INICIO.size() - FIN.size());
    const std::size_t guion = nombre.find('-');
    if (guion == std::string_view::npos) {
        return std::nullopt;
    }
    const auto proceso =
        comun::leer_entero_sin_signo(nombre.substr(0, guion), std::numeric_limits<long>::max());
    const std::string_view nanos = nombre.substr(guion + 1);
    if (!proceso || nanos.empty() ||
        nanos.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return static_cast<long>(*proceso);
}

}  // namespace

void quitar_temporales_abandonados(const std::filesystem::path& carpeta) {
    std::error_code error;
    std::filesystem::directory_iterator entrada(carpeta, error);
    if (error) {
        return;
    }
    // Files with this process's own id are removed too, since no other process is checked for that
    // id.
    const long propio = identificador_del_proceso();
    for (; entrada != std::filesystem::directory_iterator(); entrada.increment(error)) {
        if (error) {
            break;
        }
        const auto proceso = proceso_del_temporal(entrada->path().filename().string());
        std::error_code error_de_entrada;
        // Other names, anything not a regular file (links included, since they are not followed)
        // and files of processes still running are kept.
        if (!proceso ||
            !std::filesystem::is_regular_file(entrada->symlink_status(error_de_entrada)) ||
            (*proceso != propio && proceso_en_marcha(*proceso))) {
            continue;
        }
        std::filesystem::remove(entrada->path(), error_de_entrada);
    }
}

std::string nombre_temporal_de_equipos() {
    using namespace std::chrono;
    const auto nanos = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    // A clock before 1970 is written as 0, keeping the name free of a minus sign.
    return fmt::format("equipo-{}-{}.tmp", identificador_del_proceso(), nanos < 0 ? 0 : nanos);
}

}  // namespace caja::equipo
