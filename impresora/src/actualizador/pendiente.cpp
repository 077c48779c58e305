/*
 * Keeps the files of the update folder: the installer name for a version, the attempts file and
 * the pending manifest. buscar_pendiente chains its checks, and each one returns none on failure.
 * pendiente.json must be valid UTF-8, pass verificar_manifiesto, and name a version newer than
 * this program. That version must have been started fewer than MAXIMO_DE_INTENTOS times according
 * to intentos.txt, and its installer file must still hash to the manifest's SHA-256. intentos.txt
 * holds one "{version} {count}" line, so recording a new version replaces the count of the old
 * one.
 */
#include "impresora/src/actualizador/pendiente.hpp"

#include <fmt/format.h>

#include "comun/archivo.hpp"
#include "comun/archivos.hpp"
#include "comun/carpetas.hpp"
#include "comun/entero.hpp"
#include "comun/rutas.hpp"
#include "comun/utf8.hpp"
#include "impresora/src/actualizador/manifiesto.hpp"

namespace impresora::actualizador {

namespace {

// Unicode White_Space, which trimming the attempts file removes.
bool es_espacio_blanco(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The text without the white space at either end; it must be valid UTF-8.
std::string_view recortar(std::string_view texto) {
    // Stops at the first character that does not decode or is not white space. The text must
    // already be valid UTF-8 for the backward scan below to work.
    while (!texto.empty()) {
        const comun::CaracterUtf8 primero = comun::leer_caracter_utf8(texto);
        if (!primero.caracter || !es_espacio_blanco(*primero.caracter)) {
            break;
        }
        texto.remove_prefix(primero.largo);
    }
    while (!texto.empty()) {
        // The last character starts at the last byte that is not a continuation byte.
        std::size_t inicio = texto.size() - 1;
        // Example: a text ending in U+3000 takes three bytes, the last two of them continuation
        // bytes. The scan steps back two bytes to the lead byte, decodes the space and drops all
        // three bytes.
        while (inicio > 0 && (static_cast<unsigned char>(texto[inicio]) & 0xC0) == 0x80) {
            --inicio;
        }
        const comun::CaracterUtf8 ultimo = comun::leer_caracter_utf8(texto.substr(inicio));
        if (!ultimo.caracter || !es_espacio_blanco(*ultimo.caracter)) {
            break;
        }
        texto.remove_suffix(texto.size() - inicio);
    }
    return texto;
}

// An unsigned 32-bit decimal, with an optional leading "+".
std::optional<std::uint32_t> leer_cuenta(std::string_view texto) {
    // One leading plus sign is allowed, so "+2" reads as 2. The rest is bounded by UINT32_MAX, so
    // the cast keeps the value.
    if (!texto.empty() && texto.front() == '+') {
        texto.remove_prefix(1);
    }
    const auto valor = comun::leer_entero_sin_signo(texto, UINT32_MAX);
    return valor ? std::optional(static_cast<std::uint32_t>(*valor)) : std::nullopt;
}

}  // namespace

std::filesystem::path ruta_del_instalador(const std::filesystem::path& carpeta,
                                          std::string_view version) {
    // Version "1.2.3" gives carpeta/instalador-1.2.3.exe.
    return carpeta / comun::ruta_de_texto(fmt::format("instalador-{}.exe", version));
}

std::uint32_t leer_intentos(const std::filesystem::path& carpeta_intentos,
                            std::string_view version) {
    std::expected<std::string, std::string> contenido =
        comun::leer_archivo(carpeta_intentos / ARCHIVO_INTENTOS);
    // A missing, unreadable or non-UTF-8 file counts as zero starts, as does any text that does
    // not match.
    if (!contenido || !comun::es_utf8_valido(*contenido)) {
        return 0;
    }
    const std::string_view texto = recortar(*contenido);
    // Split at the first space: "1.2.3 2\n" trims to "1.2.3 2", matches version "1.2.3" and reads
    // 2, while a file naming another version reads 0.
    const std::size_t espacio = texto.find(' ');
    if (espacio == std::string_view::npos || texto.substr(0, espacio) != version) {
        return 0;
    }
    return leer_cuenta(texto.substr(espacio + 1)).value_or(0);
}

std::expected<void, std::string> anotar_intento(const std::filesystem::path& carpeta_intentos,
                                                std::string_view version, std::uint32_t intento) {
    if (auto creada = comun::crear_carpetas(carpeta_intentos); !creada) {
        return std::unexpected(fmt::format("No se pudo crear {}: {}",
                                           comun::texto_de_ruta(carpeta_intentos), creada.error()));
    }
    if (auto escrito = comun::escribir_archivo(carpeta_intentos / ARCHIVO_INTENTOS,
                                               fmt::format("{} {}", version, intento));
        !escrito) {
        return std::unexpected(fmt::format("No se pudo anotar el intento: {}", escrito.error()));
    }
    return {};
}

std::optional<Pendiente> buscar_pendiente(const std::filesystem::path& carpeta,
                                          const std::filesystem::path& carpeta_intentos,
                                          std::string_view canal) {
    std::expected<std::string, std::string> texto =
        comun::leer_archivo(carpeta / ARCHIVO_PENDIENTE);
    if (!texto || !comun::es_utf8_valido(*texto)) {
        return std::nullopt;
    }
    std::expected<Manifiesto, std::string> manifiesto = verificar_manifiesto(*texto, canal);
    // VERSION_DEL_PROGRAMA must itself parse, because its optional is dereferenced without a
    // check. A version equal to or below the running one is not pending.
    if (!manifiesto || !es_mas_nueva(manifiesto->version, *leer_version(VERSION_DEL_PROGRAMA))) {
        return std::nullopt;
    }
    const std::uint32_t intentos = leer_intentos(carpeta_intentos, manifiesto->version);
    // With three starts recorded the version is dropped, so a returned Pendiente carries 0, 1 or
    // 2.
    if (intentos >= MAXIMO_DE_INTENTOS) {
        return std::nullopt;
    }
    // A verified version is digits and dots only, so this name stays inside the folder.
    std::filesystem::path instalador = ruta_del_instalador(carpeta, manifiesto->version);
    std::expected<std::string, std::string> bytes = comun::leer_archivo(instalador);
    // The whole installer is read and hashed again on each call, so a file changed after download
    // is not handed over.
    if (!bytes || sha256_en_hex(*bytes) != manifiesto->sha256) {
        return std::nullopt;
    }
    return Pendiente{.version = std::move(manifiesto->version),
                     .instalador = std::move(instalador),
                     .sha256 = std::move(manifiesto->sha256),
                     .carpeta_intentos = carpeta_intentos,
                     .intentos = intentos};
}

}  // namespace impresora::actualizador
