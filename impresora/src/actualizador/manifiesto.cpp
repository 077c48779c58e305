/*
 * Parses and checks a signed update manifest, and reads version texts. The manifest is one JSON
 * value: either an object with the string members version, sha256 and firma in any order, with
 * other members skipped, or a list of exactly those three strings in that order.
 * verificar_manifiesto decodes every key first and then reads the manifest. It accepts the
 * signature if any key verifies it over the channel, version and hash lines, and only after that
 * checks the form of the version and the hash.
 */
#include "impresora/src/actualizador/manifiesto.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "comun/base64.hpp"
#include "comun/entero.hpp"
#include "comun/json/descripcion.hpp"
#include "comun/json/lector_continuo.hpp"
#include "impresora/src/actualizador/curva.hpp"
#include "impresora/src/actualizador/firma.hpp"
#include "impresora/src/actualizador/llaves.hpp"

namespace impresora::actualizador {

namespace {

namespace json = comun::json;
using json::LectorContinuo;
using json::Resultado;

constexpr std::string_view ESPERADO_MANIFIESTO = "struct Manifiesto";
constexpr std::string_view ESPERADO_MANIFIESTO_LISTA = "struct Manifiesto with 3 elements";

// Base64 text to a key: it must decode to exactly the size of LlavePublica and lie on the curve,
// and a wrong length gets a different error from a point that is not valid.
std::expected<LlavePublica, std::string> leer_llave_publica(std::string_view texto) {
    std::optional<std::string> bytes = comun::decodificar_base64(texto);
    LlavePublica llave{};
    if (!bytes || bytes->size() != llave.size()) {
        return std::unexpected("La llave publica no tiene el formato correcto");
    }
    std::copy(bytes->begin(), bytes->end(), llave.begin());
    if (!es_punto_de_la_curva(llave)) {
        return std::unexpected("La llave publica no es valida");
    }
    return llave;
}

// The three members as they are read; each at most once.
struct ManifiestoEnLectura {
    std::optional<std::string> version;
    std::optional<std::string> sha256;
    std::optional<std::string> firma;

    std::optional<std::string>* campo(std::string_view nombre) {
        if (nombre == "version") {
            return &version;
        }
        if (nombre == "sha256") {
            return &sha256;
        }
        if (nombre == "firma") {
            return &firma;
        }
        return nullptr;
    }

    // Called on an rvalue because it moves the strings out. Members are checked in the order
    // version, sha256, firma, so when both sha256 and firma are missing the error names sha256.
    Resultado<Manifiesto> completo(const LectorContinuo& lector) && {
        for (auto [presente, nombre] :
             {std::pair{version.has_value(), "version"}, std::pair{sha256.has_value(), "sha256"},
              std::pair{firma.has_value(), "firma"}}) {
            if (!presente) {
                return std::unexpected(lector.error_de_registro(json::campo_ausente(nombre)));
            }
        }
        return Manifiesto{std::move(*version), std::move(*sha256), std::move(*firma)};
    }
};

Resultado<Manifiesto> leer_objeto(LectorContinuo& lector) {
    ManifiestoEnLectura campos;
    bool primero = true;
    while (true) {
        auto nombre = lector.siguiente_nombre(primero);
        if (!nombre) {
            return std::unexpected(std::move(nombre.error()));
        }
        if (!*nombre) {
            break;
        }
        std::optional<std::string>* campo = campos.campo(**nombre);
        if (campo == nullptr) {
            // Unsigned extras: skipped whatever they hold, at any depth.
            if (auto salto = lector.saltar_valor(); !salto) {
                return std::unexpected(std::move(salto.error()));
            }
            continue;
        }
        // Only the three signed members are checked for repeats: {"version":"1","version":"2"}
        // fails here, while a repeated unknown member is simply skipped twice.
        if (campo->has_value()) {
            return std::unexpected(lector.error_de_registro(json::campo_repetido(**nombre)));
        }
        if (auto dos_puntos = lector.leer_dos_puntos(); !dos_puntos) {
            return std::unexpected(std::move(dos_puntos.error()));
        }
        auto texto = lector.leer_texto();
        if (!texto) {
            return std::unexpected(std::move(texto.error()));
        }
        *campo = std::move(*texto);
    }
    if (auto cierre = lector.cerrar_objeto(); !cierre) {
        return std::unexpected(std::move(cierre.error()));
    }
    return std::move(campos).completo(lector);
}

Resultado<Manifiesto> leer_lista(LectorContinuo& lector) {
    std::string campos[3];
    bool primero = true;
    std::size_t leidos = 0;
    // Reads at most three elements and leaves whatever follows to cerrar_lista. With only two
    // elements the loop ends early, and the length check below reports 2.
    while (leidos < 3) {
        auto hay = lector.siguiente_elemento(primero);
        if (!hay) {
            return std::unexpected(std::move(hay.error()));
        }
        if (!*hay) {
            break;
        }
        auto texto = lector.leer_texto();
        if (!texto) {
            return std::unexpected(std::move(texto.error()));
        }
        campos[leidos++] = std::move(*texto);
    }
    if (auto cierre = lector.cerrar_lista(); !cierre) {
        return std::unexpected(std::move(cierre.error()));
    }
    if (leidos < 3) {
        return std::unexpected(
            lector.error_de_registro(json::longitud_invalida(leidos, ESPERADO_MANIFIESTO_LISTA)));
    }
    return Manifiesto{std::move(campos[0]), std::move(campos[1]), std::move(campos[2])};
}

Resultado<Manifiesto> leer_manifiesto(std::string_view texto) {
    LectorContinuo lector(texto);
    // mirar only peeks; tomar below consumes the '{' or '[' once entrar has accepted the step into
    // a nested value.
    std::optional<char> siguiente = lector.mirar();
    if (!siguiente) {
        return std::unexpected(lector.error_al_mirar(json::mensaje::FIN_EN_VALOR));
    }
    if (*siguiente != '{' && *siguiente != '[') {
        return std::unexpected(lector.tipo_invalido(ESPERADO_MANIFIESTO));
    }
    if (auto entrada = lector.entrar(); !entrada) {
        return std::unexpected(std::move(entrada.error()));
    }
    lector.tomar();
    Resultado<Manifiesto> manifiesto = *siguiente == '{' ? leer_objeto(lector) : leer_lista(lector);
    lector.salir();
    if (!manifiesto) {
        return manifiesto;
    }
    // Trailing input is checked only after a successful read, so an error inside the value is
    // reported before anything about what follows it.
    if (auto fin = lector.terminar(); !fin) {
        return std::unexpected(std::move(fin.error()));
    }
    return manifiesto;
}

// Exactly 64 characters from 0-9 and a-f, so a digest written in upper case, such as one starting
// "AB", is refused.
bool es_hash_en_minusculas(std::string_view texto) {
    return texto.size() == 64 && std::all_of(texto.begin(), texto.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::optional<std::uint32_t> leer_parte(std::string_view parte) {
    const auto valor = comun::leer_entero_sin_signo(parte, UINT32_MAX);
    return valor ? std::optional(static_cast<std::uint32_t>(*valor)) : std::nullopt;
}

}  // namespace

std::optional<Version> leer_version(std::string_view texto) {
    std::uint32_t partes[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t punto = texto.find('.');
        const bool ultima = i == 2;
        if (ultima != (punto == std::string_view::npos)) {
            return std::nullopt;  // too few parts, or a fourth one
        }
        std::optional<std::uint32_t> parte = leer_parte(texto.substr(0, punto));
        if (!parte) {
            return std::nullopt;
        }
        partes[i] = *parte;
        // After the last part the text is emptied instead of sliced, since punto is npos there and
        // punto + 1 would wrap to 0.
        texto = ultima ? std::string_view{} : texto.substr(punto + 1);
    }
    return Version{partes[0], partes[1], partes[2]};
}

bool es_mas_nueva(std::string_view candidata, const Version& actual) {
    std::optional<Version> version = leer_version(candidata);
    return version && *version > actual;
}

std::expected<Manifiesto, std::string> verificar_manifiesto(std::string_view texto,
                                                            std::string_view canal) {
    return verificar_manifiesto(texto, canal, llaves_del_programa());
}

std::expected<Manifiesto, std::string> verificar_manifiesto(
    std::string_view texto, std::string_view canal, std::span<const std::string_view> llaves) {
    // All keys are decoded before the manifest is read, so one malformed key fails every check
    // whatever the manifest holds.
    std::vector<LlavePublica> decodificadas;
    for (std::string_view llave : llaves) {
        auto decodificada = leer_llave_publica(llave);
        if (!decodificada) {
            return std::unexpected(std::move(decodificada.error()));
        }
        decodificadas.push_back(*decodificada);
    }
    Resultado<Manifiesto> manifiesto = leer_manifiesto(texto);
    if (!manifiesto) {
        return std::unexpected(
            fmt::format("El manifiesto no se pudo leer: {}", manifiesto.error().texto()));
    }
    // The signature must decode to exactly the size of Firma; anything else fails before any key
    // is tried.
    std::optional<std::string> bytes = comun::decodificar_base64(manifiesto->firma);
    Firma firma{};
    if (!bytes || bytes->size() != firma.size()) {
        return std::unexpected("La firma del manifiesto no tiene el formato correcto");
    }
    std::copy(bytes->begin(), bytes->end(), firma.begin());
    // The signed message is three newline-terminated lines. With canal "c", version "1.2.3" and
    // hash h it is "c\n1.2.3\nh\n", so a manifest signed for another channel does not verify here.
    const std::string mensaje =
        fmt::format("{}\n{}\n{}\n", canal, manifiesto->version, manifiesto->sha256);
    // Keys are tried in order, and the first that verifies ends the search; with no keys, nothing
    // verifies.
    const bool firmado =
        std::any_of(decodificadas.begin(), decodificadas.end(),
                    [&](const LlavePublica& llave) { return firma_valida(llave, firma, mensaje); });
    if (!firmado) {
        return std::unexpected(
            "La firma del manifiesto no corresponde a ninguna llave del programa");
    }
    // The version and hash forms are checked only after the signature, so an unsigned manifest
    // reports the signature error first.
    if (!leer_version(manifiesto->version)) {
        return std::unexpected(
            fmt::format("El manifiesto trae una version invalida: {}", manifiesto->version));
    }
    if (!es_hash_en_minusculas(manifiesto->sha256)) {
        return std::unexpected("El manifiesto trae un hash invalido");
    }
    return std::move(*manifiesto);
}

}  // namespace impresora::actualizador
