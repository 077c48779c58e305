#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace comun::json {

// The reader's syntax messages, worded as callers and logs expect them.
namespace mensaje {
inline constexpr std::string_view FIN_EN_VALOR = "EOF while parsing a value";
inline constexpr std::string_view FIN_EN_LISTA = "EOF while parsing a list";
inline constexpr std::string_view FIN_EN_OBJETO = "EOF while parsing an object";
inline constexpr std::string_view FIN_EN_CADENA = "EOF while parsing a string";
inline constexpr std::string_view SE_ESPERABA_VALOR = "expected value";
inline constexpr std::string_view SE_ESPERABA_LITERAL = "expected ident";
inline constexpr std::string_view SE_ESPERABAN_DOS_PUNTOS = "expected `:`";
inline constexpr std::string_view SE_ESPERABA_FIN_DE_LISTA = "expected `,` or `]`";
inline constexpr std::string_view SE_ESPERABA_FIN_DE_OBJETO = "expected `,` or `}`";
inline constexpr std::string_view NOMBRE_NO_ES_CADENA = "key must be a string";
inline constexpr std::string_view NUMERO_INVALIDO = "invalid number";
inline constexpr std::string_view NUMERO_FUERA_DE_RANGO = "number out of range";
inline constexpr std::string_view ESCAPE_INVALIDO = "invalid escape";
inline constexpr std::string_view CARACTER_DE_CONTROL =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view SUSTITUTO_SOLITARIO = "lone leading surrogate in hex escape";
inline constexpr std::string_view ESCAPE_HEX_INCOMPLETO = "unexpected end of hex escape";
inline constexpr std::string_view UTF8_INVALIDO = "invalid unicode code point";
inline constexpr std::string_view COMA_FINAL = "trailing comma";
inline constexpr std::string_view CARACTERES_DE_MAS = "trailing characters";
inline constexpr std::string_view DEMASIADA_PROFUNDIDAD = "recursion limit exceeded";
}  // namespace mensaje

// A refusal of a text: its message and where the reader stopped. The line counts from 1; the
// column is the number of bytes from the start of that line up to and including the byte at
// which the reader stopped (0 when it stopped before the first byte of a line).
struct ErrorDeLectura {
    std::string mensaje;
    std::size_t linea = 1;
    std::size_t columna = 0;

    // "{mensaje} at line {linea} column {columna}", the form logs and replies show.
    std::string texto() const;

    bool operator==(const ErrorDeLectura&) const = default;
};

// The error for a reader that stopped after `consumidos` bytes of `texto` (that is, on the
// byte at index consumidos - 1).
ErrorDeLectura error_tras(std::string_view texto, std::size_t consumidos, std::string_view mensaje);

template <class T>
using Resultado = std::expected<T, ErrorDeLectura>;

}  // namespace comun::json
