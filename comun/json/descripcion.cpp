#include "comun/json/descripcion.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "comun/json/decimal.hpp"
#include "comun/utf8.hpp"

namespace comun::json {

namespace {

// Characters a description writes as \u{…}: controls, and the invisible format characters,
// separators, private-use and non-characters that would hide in a log line.
bool es_invisible(std::uint32_t punto) {
    struct Rango {
        std::uint32_t desde, hasta;
    };
    // Inclusive bounds; the loop tests each range in turn and returns true at the first that holds
    // the code point.
    static constexpr Rango invisibles[] = {
        {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},    {0x0600, 0x0605},
        {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},    {0x180E, 0x180E},
        {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},    {0x2066, 0x206F},
        {0xE000, 0xF8FF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},    {0xFFFE, 0xFFFF},
        {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
    };
    for (const auto& rango : invisibles) {
        if (punto >= rango.desde && punto <= rango.hasta) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string describir(const nlohmann::json& valor) {
    using Tipo = nlohmann::json::value_t;
    switch (valor.type()) {
        case Tipo::boolean:
            return describir_booleano(valor.get<bool>());
        case Tipo::number_integer:
            return describir_entero(valor.get<std::int64_t>());
        case Tipo::number_unsigned:
            return describir_natural(valor.get<std::uint64_t>());
        case Tipo::number_float:
            return describir_flotante(valor.get<double>());
        case Tipo::string:
            return describir_texto(valor.get_ref<const std::string&>());
        case Tipo::array:
            return std::string(DESCRIPCION_SECUENCIA);
        case Tipo::object:
            return std::string(DESCRIPCION_MAPA);
        case Tipo::binary:
            return "byte array";
        // Null and discarded both leave the switch and are described as "null" after it.
        case Tipo::null:
        case Tipo::discarded:
            break;
    }
    return std::string(DESCRIPCION_NULL);
}

std::string describir_booleano(bool valor) {
    return fmt::format("boolean `{}`", valor ? "true" : "false");
}

std::string describir_entero(std::int64_t valor) {
    return fmt::format("integer `{}`", valor);
}

std::string describir_natural(std::uint64_t valor) {
    return fmt::format("integer `{}`", valor);
}

// For example 48.0 gives "floating point `48.0`" and 1.5 gives "floating point `1.5`".
std::string describir_flotante(double valor) {
    return fmt::format("floating point `{}`", decimal_mas_corto(valor));
}

// Builds the quoted form byte by byte; for example the text a"b becomes string "a\"b".
std::string describir_texto(std::string_view texto) {
    std::string salida = "string \"";
    salida.reserve(salida.size() + texto.size() + 1);
    std::size_t i = 0;
    while (i < texto.size()) {
        const char c = texto[i];
        switch (c) {
            case '\0':
                salida += "\\0";
                ++i;
                continue;
            case '\t':
                salida += "\\t";
                ++i;
                continue;
            case '\r':
                salida += "\\r";
                ++i;
                continue;
            case '\n':
                salida += "\\n";
                ++i;
                continue;
            case '\\':
                salida += "\\\\";
                ++i;
                continue;
            case '"':
                salida += "\\\"";
                ++i;
                continue;
            default:
                break;
        }
        std::uint32_t punto = static_cast<unsigned char>(c);
        std::size_t largo = 1;
        if (punto >= 0x80) {
            // A multi-byte character is decoded so the whole character can be tested against the
            // invisible ranges and copied at once.
            CaracterUtf8 leido = leer_caracter_utf8(texto.substr(i));
            if (!leido.caracter) {
                salida += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
                // Only one byte is replaced and the scan resumes at the next byte, so each byte of
                // a broken sequence that does not start a character gets its own U+FFFD.
                ++i;
                continue;
            }
            punto = *leido.caracter;
            largo = leido.largo;
        }
        if (es_invisible(punto)) {
            fmt::format_to(std::back_inserter(salida), "\\u{{{:x}}}", punto);
        } else {
            salida.append(texto.substr(i, largo));
        }
        i += largo;
    }
    salida.push_back('"');
    return salida;
}

// Always plain decimals, never an exponent. decimal_corto gives digits and the point position
// (value = 0.cifras × 10^punto). 48.0 has cifras "48", punto 2 and takes the second branch: "48"
// plus ".0". 0.0001 has cifras "1", punto -3: "0." plus three zeros plus "1". 1.5 has cifras "15",
// punto 1 and is split to "1.5". 1e300 is written as 1 followed by 300 zeros and ".0".
std::string decimal_mas_corto(double valor) {
    if (std::isnan(valor)) {
        return "NaN";
    }
    if (std::isinf(valor)) {
        // NaN and infinities have no digits, so they are named before decimal_corto is called.
        return valor < 0 ? "-inf" : "inf";
    }
    const auto decimal = detalle::decimal_corto(valor);
    const auto cifras = static_cast<int>(decimal.cifras.size());
    std::string salida = decimal.negativo ? "-" : "";
    if (decimal.punto <= 0) {
        salida += "0.";
        salida.append(static_cast<std::size_t>(-decimal.punto), '0');
        salida += decimal.cifras;
    } else if (decimal.punto >= cifras) {
        salida += decimal.cifras;
        salida.append(static_cast<std::size_t>(decimal.punto - cifras), '0');
        salida += ".0";
    } else {
        salida.append(decimal.cifras, 0, static_cast<std::size_t>(decimal.punto));
        salida.push_back('.');
        salida.append(decimal.cifras, static_cast<std::size_t>(decimal.punto));
    }
    return salida;
}

std::string tipo_invalido(std::string_view encontrado, std::string_view esperado) {
    return fmt::format("invalid type: {}, expected {}", encontrado, esperado);
}

std::string valor_invalido(std::string_view encontrado, std::string_view esperado) {
    return fmt::format("invalid value: {}, expected {}", encontrado, esperado);
}

std::string longitud_invalida(std::size_t longitud, std::string_view esperado) {
    return fmt::format("invalid length {}, expected {}", longitud, esperado);
}

std::string campo_ausente(std::string_view campo) {
    return fmt::format("missing field `{}`", campo);
}

std::string campo_repetido(std::string_view campo) {
    return fmt::format("duplicate field `{}`", campo);
}

std::string variante_desconocida(std::string_view variante, std::string_view esperado) {
    return fmt::format("unknown variant `{}`, expected {}", variante, esperado);
}

// Each name is wrapped in backticks and separated by ", ": {"a", "b"} gives "one of `a`, `b`". An
// empty list gives just "one of ".
std::string una_de(std::initializer_list<std::string_view> nombres) {
    std::string salida = "one of ";
    bool primero = true;
    for (const auto nombre : nombres) {
        if (!primero) {
            salida += ", ";
        }
        primero = false;
        salida += fmt::format("`{}`", nombre);
    }
    return salida;
}

}  // namespace comun::json
