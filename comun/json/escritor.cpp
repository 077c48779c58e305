/*
 * Writes nlohmann::json values as compact JSON into one caller-owned string. escribir_json_en
 * dispatches on the value's type and recurses through escribir_lista and escribir_objeto for
 * nested values. escribir_cadena copies runs of plain bytes found by detalle::buscar_especial in
 * bulk and handles only the bytes that need escaping or replacing. escribir_flotante chooses plain
 * or exponent notation from decimal_corto's digits and point position. The recursion depth follows
 * the nesting of the value being written.
 */
#include "comun/json/escritor.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "comun/json/busqueda.hpp"
#include "comun/json/decimal.hpp"
#include "comun/utf8.hpp"

namespace comun::json {

namespace {

using nlohmann::json;

void escribir_control(std::string& salida, unsigned char c) {
    switch (c) {
        case '\b':
            salida += "\\b";
            return;
        case '\t':
            salida += "\\t";
            return;
        case '\n':
            salida += "\\n";
            return;
        case '\f':
            salida += "\\f";
            return;
        case '\r':
            salida += "\\r";
            return;
        default:
            break;
    }
    static constexpr char hex[] = "0123456789abcdef";
    salida += "\\u00";
    salida.push_back(hex[c >> 4]);
    salida.push_back(hex[c & 0x0F]);
}

template <class Entero>
void escribir_entero(std::string& salida, Entero valor) {
    // Twenty-four bytes hold any 64-bit integer in decimal: at most 20 digits plus a sign.
    char texto[24];
    const auto fin = std::to_chars(texto, texto + sizeof texto, valor).ptr;
    salida.append(texto, fin);
}

void escribir_lista(std::string& salida, const json::array_t& lista) {
    salida.push_back('[');
    bool primero = true;
    for (const auto& elemento : lista) {
        if (!primero) {
            salida.push_back(',');
        }
        primero = false;
        escribir_json_en(salida, elemento);
    }
    salida.push_back(']');
}

void escribir_objeto(std::string& salida, const json::object_t& objeto) {
    salida.push_back('{');
    bool primero = true;
    // Members come out in object_t's iteration order, and each key goes through the same string
    // escaping as values.
    for (const auto& [nombre, valor] : objeto) {
        if (!primero) {
            salida.push_back(',');
        }
        primero = false;
        escribir_cadena(salida, nombre);
        salida.push_back(':');
        escribir_json_en(salida, valor);
    }
    salida.push_back('}');
}

}  // namespace

// `tramo` marks the first byte not yet copied. buscar_especial<true> stops at quotes, backslashes,
// controls and every byte of 0x80 or above. A well-formed UTF-8 character is stepped over and
// stays in the pending run. Any other stop flushes the run, writes the replacement or escape for
// that one byte, and restarts the run after it. For example a"b is written as "a\"b".
void escribir_cadena(std::string& salida, std::string_view texto) {
    const char* const base = texto.data();
    const char* const fin = base + texto.size();
    // Room for the body and both quotes; escapes and replacements may still make the string grow.
    salida.reserve(salida.size() + texto.size() + 2);
    salida.push_back('"');
    const char* tramo = base;
    const char* p = base;
    for (;;) {
        p = detalle::buscar_especial<true>(p, fin);
        if (p == fin) {
            break;
        }
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            // secuencia_utf8 gives the length of a well-formed character at that byte, or 0 when
            // none starts there.
            const std::size_t largo =
                secuencia_utf8(texto.substr(static_cast<std::size_t>(p - base)));
            if (largo != 0) {
                p += largo;  // well-formed UTF-8 stays as it is
                continue;
            }
            salida.append(tramo, p);
            // U+FFFD in UTF-8 stands for the single bad byte; the scan goes on at the following
            // byte.
            salida += "\xEF\xBF\xBD";
        } else {
            salida.append(tramo, p);
            if (c == '"' || c == '\\') {
                salida.push_back('\\');
                salida.push_back(static_cast<char>(c));
            } else {
                escribir_control(salida, c);
            }
        }
        ++p;
        tramo = p;
    }
    salida.append(tramo, fin);
    salida.push_back('"');
}

void escribir_flotante(std::string& salida, double valor) {
    if (!std::isfinite(valor)) {
        salida += "null";
        return;
    }
    const auto decimal = detalle::decimal_corto(valor);
    const int cifras = static_cast<int>(decimal.cifras.size());
    const int punto = decimal.punto;
    if (decimal.negativo) {
        salida.push_back('-');
    }
    // decimal_corto gives value = 0.cifras × 10^punto. Plain notation is used while punto lies in
    // (-5, 16]. 1e15 has cifras "1", punto 16: "1" plus fifteen zeros plus ".0". Zero has cifras
    // "0", punto 1 and is written "0.0", or "-0.0" for negative zero.
    if (cifras <= punto && punto <= 16) {
        // 1234e7 -> 12340000000.0
        salida += decimal.cifras;
        salida.append(static_cast<std::size_t>(punto - cifras), '0');
        salida += ".0";
    } else if (0 < punto && punto <= 16) {
        // 1234e-2 -> 12.34
        salida.append(decimal.cifras, 0, static_cast<std::size_t>(punto));
        salida.push_back('.');
        salida.append(decimal.cifras, static_cast<std::size_t>(punto));
    } else if (-5 < punto && punto <= 0) {
        // 1234e-6 -> 0.001234
        salida += "0.";
        salida.append(static_cast<std::size_t>(-punto), '0');
        salida += decimal.cifras;
    } else {
        // 1e30, 1.234e33, 1e-7
        salida.push_back(decimal.cifras[0]);
        if (cifras > 1) {
            salida.push_back('.');
            salida.append(decimal.cifras, 1);
        }
        salida.push_back('e');
        escribir_entero(salida, punto - 1);
    }
}

// Each case returns after writing; the cases that break out of the switch all end as the literal
// null.
void escribir_json_en(std::string& salida, const nlohmann::json& valor) {
    using Tipo = json::value_t;
    switch (valor.type()) {
        case Tipo::boolean:
            salida += valor.get<bool>() ? "true" : "false";
            return;
        case Tipo::number_integer:
            escribir_entero(salida, valor.get<std::int64_t>());
            return;
        case Tipo::number_unsigned:
            escribir_entero(salida, valor.get<std::uint64_t>());
            return;
        case Tipo::number_float:
            escribir_flotante(salida, valor.get<double>());
            return;
        case Tipo::string:
            escribir_cadena(salida, valor.get_ref<const std::string&>());
            return;
        case Tipo::array:
            escribir_lista(salida, valor.get_ref<const json::array_t&>());
            return;
        case Tipo::object:
            escribir_objeto(salida, valor.get_ref<const json::object_t&>());
            return;
        case Tipo::null:
        case Tipo::binary:  // never built by this program's readers
        case Tipo::discarded:
            break;
    }
    salida += "null";
}

// Writes into a fresh string; callers that already have a buffer can use escribir_json_en to
// append instead.
std::string escribir_json(const nlohmann::json& valor) {
    std::string salida;
    escribir_json_en(salida, valor);
    return salida;
}

}  // namespace comun::json
