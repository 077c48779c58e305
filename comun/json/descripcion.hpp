#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace comun::json {

// What a refusal says it expected, for the common kinds.
namespace esperado {
inline constexpr std::string_view TEXTO = "a string";
inline constexpr std::string_view BOOLEANO = "a boolean";
inline constexpr std::string_view U16 = "u16";
inline constexpr std::string_view SECUENCIA = "a sequence";
inline constexpr std::string_view IDENTIFICADOR_DE_VARIANTE = "variant identifier";
}  // namespace esperado

// How a refusal names the value it found: "null", "boolean `true`", "integer `-1`",
// "floating point `48.0`", "string \"48\"", "sequence", "map".
std::string describir(const nlohmann::json& valor);
std::string describir_booleano(bool valor);
std::string describir_entero(std::int64_t valor);
std::string describir_natural(std::uint64_t valor);
std::string describir_flotante(double valor);
std::string describir_texto(std::string_view texto);
inline constexpr std::string_view DESCRIPCION_NULL = "null";
inline constexpr std::string_view DESCRIPCION_SECUENCIA = "sequence";
inline constexpr std::string_view DESCRIPCION_MAPA = "map";

// A double in the fewest digits that read back the same, in plain decimals and with ".0" when
// it is whole (48.0, 1.5, 0.0001); the form inside "floating point `{}`".
std::string decimal_mas_corto(double valor);

// The refusal forms of typed readers.
std::string tipo_invalido(std::string_view encontrado, std::string_view esperado);
std::string valor_invalido(std::string_view encontrado, std::string_view esperado);
std::string longitud_invalida(std::size_t longitud, std::string_view esperado);
std::string campo_ausente(std::string_view campo);
std::string campo_repetido(std::string_view campo);
std::string variante_desconocida(std::string_view variante, std::string_view esperado);

// "one of `a`, `b`, `c`": the expected part of variante_desconocida.
std::string una_de(std::initializer_list<std::string_view> nombres);

}  // namespace comun::json
