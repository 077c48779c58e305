#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "comun/json/error.hpp"

namespace comun::json {

// A number as the text wrote it: a non-negative integer, a negative integer, or a double (-0,
// any fraction or exponent, integers beyond 64 bits).
using Numero = std::variant<std::uint64_t, std::int64_t, double>;

// "integer `{}`" or "floating point `{}`".
std::string describir_numero(const Numero& numero);

// Reads a JSON text from left to right without building a tree, for readers that fill a record
// straight from the text. It keeps the text, the position of the next byte and a nesting budget
// of 128 units (entering an array or object spends one; at most 127 levels).
//
// Positions: error() stands after the last byte taken; error_al_mirar() on the byte that mirar()
// returned (at the end of the text when there is none). Every reading operation below fails
// with the reader's own message already placed.
class LectorContinuo {
  public:
    explicit LectorContinuo(std::string_view texto) : texto_(texto) {}

    std::string_view texto() const { return texto_; }
    std::size_t posicion() const { return posicion_; }

    // Skips blanks, tabs, line feeds and carriage returns; returns the next byte without taking
    // it, or nothing at the end of the text.
    std::optional<char> mirar() {
        while (posicion_ < texto_.size()) {
            const char c = texto_[posicion_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
                return c;
            }
            ++posicion_;
        }
        return std::nullopt;
    }

    // Takes the byte that mirar() returned.
    void tomar() { ++posicion_; }

    ErrorDeLectura error(std::string_view mensaje) const;
    ErrorDeLectura error_al_mirar(std::string_view mensaje) const;

    // Spends one unit of the budget, before the opening bracket or brace is taken; the 128th
    // level fails with "recursion limit exceeded" on that bracket. salir() gives the unit back.
    Resultado<void> entrar();
    void salir() { ++presupuesto_; }

    // --- Pieces of values. Each expects the byte that starts it to have been seen by mirar().

    // After the first letter of null, true or false was taken: the rest of the word.
    Resultado<void> leer_literal(std::string_view resto);
    // After the opening quote was taken: the string up to its closing quote, escapes decoded.
    Resultado<std::string> leer_cadena();
    // After the opening quote was taken: passes over the string; escapes are checked but not
    // decoded (unpaired surrogate escapes pass), the bytes are not checked as UTF-8.
    Resultado<void> saltar_cadena();
    // At '-' or a digit, not taken: the number.
    Resultado<Numero> leer_numero();

    // --- Structure.

    // Inside an object whose '{' was taken: the name of the next member (its colon not read),
    // or nothing when a '}' follows (not taken). `primero` starts true and is kept by the
    // caller for the whole object. Fails with "expected `,` or `}`", "key must be a string",
    // "trailing comma", "EOF while parsing an object" or "EOF while parsing a value".
    Resultado<std::optional<std::string>> siguiente_nombre(bool& primero);
    // Inside an object whose '{' was taken: every member up to the '}', which it takes.
    // por_miembro gets each name (the reader before its colon), reads or skips the rest of the
    // member and returns a Resultado<void>; its first refusal ends the reading.
    template <class PorMiembro>
    Resultado<void> leer_miembros(PorMiembro&& por_miembro) {
        bool primero = true;
        while (true) {
            auto nombre = siguiente_nombre(primero);
            if (!nombre) {
                return std::unexpected(std::move(nombre.error()));
            }
            if (!*nombre) {
                return cerrar_objeto();
            }
            if (Resultado<void> miembro = por_miembro(**nombre); !miembro) {
                return miembro;
            }
        }
    }
    // The colon after a member name.
    Resultado<void> leer_dos_puntos();
    // After siguiente_nombre() gave nothing: takes the '}'.
    Resultado<void> cerrar_objeto();
    // Inside an array whose '[' was taken: true when an element follows (the reader stands
    // before it), false when a ']' follows (not taken). `primero` as in siguiente_nombre().
    Resultado<bool> siguiente_elemento(bool& primero);
    // Ends an array: after siguiente_elemento() gave false, takes the ']'; when the caller
    // stops before the end (a record of fixed length), a further element fails with
    // "trailing characters" and a comma before ']' with "trailing comma".
    Resultado<void> cerrar_lista();
    // After the top-level value: only whitespace may follow ("trailing characters").
    Resultado<void> terminar();

    // --- Typed values; each skips whitespace first and fails with its own refusal, placed
    // where the reader stands after the offending value.

    Resultado<std::string> leer_texto();                          // expected "a string"
    Resultado<std::optional<std::string>> leer_texto_opcional();  // null, or leer_texto()
    Resultado<std::uint16_t> leer_u16();                          // expected "u16"
    Resultado<bool> leer_booleano();                              // expected "a boolean"

    // After a member name: the colon, then one value of any kind, nested to any depth (its own
    // bracket stack; the budget is not used).
    Resultado<void> saltar_valor();
    // One value of any kind, without a colon before it (an element the caller does not keep).
    Resultado<void> saltar_solo_valor();

    // The refusal "invalid type: {found}, expected {esperado}" for the value at the reader: a
    // literal, number or string is read to describe it (a malformed one gives its own syntax
    // error instead); an array or object is described without being read.
    ErrorDeLectura tipo_invalido(std::string_view esperado);

    // A refusal found after a value or a closing bracket was read (a missing field, an invalid
    // length, a duplicate field): placed where the reader stands.
    ErrorDeLectura error_de_registro(std::string_view mensaje) const { return error(mensaje); }

  private:
    std::string_view texto_;
    std::size_t posicion_ = 0;
    int presupuesto_ = 128;
};

}  // namespace comun::json
