/*
 * Converts one already-parsed nlohmann::json value into a field type: text, boolean, 16-bit
 * unsigned integer or list of texts. A refusal is the message built from describir() of the value
 * found and the esperado:: name of the wanted kind. a_lista_de_textos runs a_texto on each element
 * in order and stops at the first one that fails.
 */
#include "comun/json/conversion.hpp"

#include <limits>

#include "comun/json/descripcion.hpp"

namespace comun::json {

namespace {

std::unexpected<std::string> tipo_equivocado(const nlohmann::json& valor,
                                             std::string_view esperado) {
    return std::unexpected(tipo_invalido(describir(valor), esperado));
}

}  // namespace

std::expected<std::string, std::string> a_texto(const nlohmann::json& valor) {
    if (!valor.is_string()) {
        return tipo_equivocado(valor, esperado::TEXTO);
    }
    // Building the expected<std::string> from the const reference copies the text, so the result
    // does not depend on `valor` living on.
    return valor.get_ref<const std::string&>();
}

std::expected<bool, std::string> a_booleano(const nlohmann::json& valor) {
    if (!valor.is_boolean()) {
        return tipo_equivocado(valor, esperado::BOOLEANO);
    }
    return valor.get<bool>();
}

std::expected<std::uint16_t, std::string> a_u16(const nlohmann::json& valor) {
    constexpr auto maximo = std::numeric_limits<std::uint16_t>::max();
    // A float such as 48.0 takes the last branch and is a wrong type, not a wrong value. An
    // integer out of range in either branch falls through to the end: 70000 or -1 give "invalid
    // value: integer `70000`, expected u16".
    if (valor.is_number_unsigned()) {
        const auto natural = valor.get<std::uint64_t>();
        if (natural <= maximo) {
            return static_cast<std::uint16_t>(natural);
        }
    } else if (valor.is_number_integer()) {
        const auto entero = valor.get<std::int64_t>();
        if (entero >= 0 && entero <= maximo) {
            return static_cast<std::uint16_t>(entero);
        }
    } else {
        return tipo_equivocado(valor, esperado::U16);
    }
    return std::unexpected(valor_invalido(describir(valor), esperado::U16));
}

std::expected<std::vector<std::string>, std::string> a_lista_de_textos(
    const nlohmann::json& valor) {
    if (!valor.is_array()) {
        return tipo_equivocado(valor, esperado::SECUENCIA);
    }
    std::vector<std::string> textos;
    textos.reserve(valor.size());
    for (const auto& elemento : valor) {
        auto texto = a_texto(elemento);
        if (!texto) {
            // The element's own message is passed on unchanged, with no index of the element that
            // failed.
            return std::unexpected(std::move(texto.error()));
        }
        textos.push_back(std::move(*texto));
    }
    return textos;
}

}  // namespace comun::json
