/*
 * Loads the agent's settings from config.json and falls back to the factory record on any problem.
 * leer_config reads and checks the file, parses the JSON and passes the value to config_de_valor.
 * That function starts from config_de_fabrica and overwrites fields one at a time through
 * campo_de_nombre and convertir_campo, so fields the file leaves out keep their factory values.
 * Rejections are logged through registrar_rechazo.
 */
#include "impresora/src/config.hpp"

#include <expected>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "comun/archivo.hpp"
#include "comun/json/conversion.hpp"
#include "comun/json/descripcion.hpp"
#include "comun/json/lector.hpp"
#include "comun/rutas.hpp"
#include "comun/url/url.hpp"
#include "comun/utf8.hpp"
#include "direccion_de_la_caja.hpp"
#include "impresora/src/registro.hpp"

namespace impresora {

namespace {

using nlohmann::json;

constexpr std::string_view NOMBRE_DEL_ARCHIVO = "config.json";
constexpr std::string_view ESPERADO_CONFIG = "struct Config";
constexpr std::string_view ESPERADO_A_LO_SUMO_CINCO = "fewer elements in array";
// The number of Config fields; indices 0 to 4 follow the struct's declaration order.
constexpr std::size_t CAMPOS = 5;

using Conversion = std::expected<void, std::string>;

// Converts `valor` into the field at `indice` (declaration order).
Conversion convertir_campo(Config& config, std::size_t indice, const json& valor) {
    // The field is assigned only on success, so a failing field stays as it was and the error text
    // is passed up unchanged.
    const auto guardar = [](auto& campo, auto convertido) -> Conversion {
        if (!convertido) {
            return std::unexpected(std::move(convertido.error()));
        }
        campo = std::move(*convertido);
        return {};
    };
    switch (indice) {
        case 0:
            return guardar(config.puerto, comun::json::a_u16(valor));
        case 1:
            return guardar(config.origenes, comun::json::a_lista_de_textos(valor));
        case 2:
            return guardar(config.actualizarSolo, comun::json::a_booleano(valor));
        case 3:
            return guardar(config.urlActualizaciones, comun::json::a_texto(valor));
        // Callers pass only indices below CAMPOS, so this case is index 4, destinos.
        default:
            return guardar(config.destinos, comun::json::a_lista_de_textos(valor));
    }
}

// The field a member name stands for, by its exact bytes.
std::optional<std::size_t> campo_de_nombre(std::string_view nombre) {
    static constexpr std::string_view nombres[CAMPOS] = {"puerto", "origenes", "actualizarSolo",
                                                         "urlActualizaciones", "destinos"};
    for (std::size_t i = 0; i < CAMPOS; ++i) {
        // The comparison is exact: "Puerto" or " puerto" match nothing and the object reader skips
        // them.
        if (nombres[i] == nombre) {
            return i;
        }
    }
    return std::nullopt;
}

// The record a parsed value holds: an object by member names (visited in ascending key order,
// other names ignored) or an array by position. The first failing field ends the reading.
std::expected<Config, std::string> config_de_valor(const json& valor) {
    // Starting from the factory record lets a file name only some fields; an empty object or array
    // gives the factory record unchanged.
    Config config = config_de_fabrica();
    if (valor.is_object()) {
        for (const auto& [nombre, miembro] : valor.get_ref<const json::object_t&>()) {
            if (const auto campo = campo_de_nombre(nombre)) {
                if (auto hecho = convertir_campo(config, *campo, miembro); !hecho) {
                    return std::unexpected(std::move(hecho.error()));
                }
            }
        }
        return config;
    }
    if (valor.is_array()) {
        const auto& elementos = valor.get_ref<const json::array_t&>();
        // Elements are converted before the length is checked. In a seven-element array with a bad
        // third element, that element's error is reported; the length error appears only when the
        // first five all convert.
        for (std::size_t i = 0; i < elementos.size() && i < CAMPOS; ++i) {
            if (auto hecho = convertir_campo(config, i, elementos[i]); !hecho) {
                return std::unexpected(std::move(hecho.error()));
            }
        }
        if (elementos.size() > CAMPOS) {
            return std::unexpected(
                comun::json::longitud_invalida(elementos.size(), ESPERADO_A_LO_SUMO_CINCO));
        }
        return config;
    }
    // Any other JSON type, such as a number or a string, is rejected with a description of what
    // was found.
    return std::unexpected(
        comun::json::tipo_invalido(comun::json::describir(valor), ESPERADO_CONFIG));
}

void registrar_rechazo(const std::filesystem::path& ruta, std::string_view error) {
    registrar_linea(NIVEL_ERROR,
                    fmt::format("{} no se pudo leer ({}); se usan los valores de fabrica",
                                comun::texto_de_ruta(ruta), error));
}

}  // namespace

std::string direccion_de_actualizaciones(std::string_view direccion_del_punto_de_venta) {
    // The point of sale's address always parses (start-up refuses to run otherwise); its text
    // as written is the fallback should it not.
    const auto url = comun::Url::analizar(direccion_del_punto_de_venta);
    // Only the origin is kept, so an address with a path or query still gives its origin followed
    // by "/descargas".
    const std::string origen = url ? url->origen() : std::string(direccion_del_punto_de_venta);
    return origen + "/descargas";
}

std::string direccion_de_actualizaciones_de_fabrica() {
    return direccion_de_actualizaciones(VORBEL_CAJA_URL);
}

Config config_de_fabrica() {
    return Config{.urlActualizaciones = direccion_de_actualizaciones_de_fabrica()};
}

Config leer_config(const std::filesystem::path& carpeta) {
    const std::filesystem::path ruta = carpeta / NOMBRE_DEL_ARCHIVO;
    // A file that cannot be read, or is not UTF-8 text, counts as absent: nothing to report.
    const auto texto = comun::leer_archivo(ruta);
    if (!texto || !comun::es_utf8_valido(*texto)) {
        return config_de_fabrica();
    }
    const auto valor = comun::json::leer_json(*texto);
    // A parse error and a field error both log one line and return the factory record, unlike the
    // unreadable case, which reports nothing.
    if (!valor) {
        registrar_rechazo(ruta, valor.error().texto());
        return config_de_fabrica();
    }
    auto config = config_de_valor(*valor);
    if (!config) {
        registrar_rechazo(ruta, config.error());
        return config_de_fabrica();
    }
    registrar_linea(NIVEL_INFO,
                    fmt::format("Configuracion leida de {}", comun::texto_de_ruta(ruta)));
    return std::move(*config);
}

}  // namespace impresora
