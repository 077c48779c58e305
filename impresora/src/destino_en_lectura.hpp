#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "impresora/src/destino.hpp"

namespace impresora {

// A Destino as a reader fills it, from either of its wire forms (an object by field names, a
// list by position), whatever the reader's input: the one place that knows the fields, their
// order, which are required and what a missing optional one means.
class DestinoEnLectura {
  public:
    enum class Campo { api, sala, impresora, ancho, enviarSiempre };

    // The list form holds every field in declaration order and may stop after the required ones.
    static constexpr std::size_t CAMPOS = 5;
    static constexpr std::size_t REQUERIDOS = 4;
    // What a list of the wrong length is told it should have been.
    static constexpr std::string_view LISTA_ESPERADA = "struct Destino with 5 elements";

    // The field an object member names, or none for a name that is no field.
    static std::optional<Campo> por_nombre(std::string_view nombre);
    // The field at a list position below CAMPOS.
    static Campo por_posicion(std::size_t posicion) { return static_cast<Campo>(posicion); }

    // Hands the field's slot (a std::optional of std::string, std::uint16_t or bool) to leer,
    // which reads the value into it, and returns what leer returns.
    template <class Leer>
    auto llenar(Campo campo, Leer&& leer) {
        switch (campo) {
            case Campo::api:
                return leer(api_);
            case Campo::sala:
                return leer(sala_);
            case Campo::impresora:
                return leer(impresora_);
            case Campo::ancho:
                return leer(ancho_);
            case Campo::enviarSiempre:
                break;
        }
        return leer(enviar_siempre_);
    }

    // The name of the first required field still missing, in declaration order.
    std::optional<std::string_view> ausente() const;
    // The record, once nothing required is missing.
    Destino tomar() &&;

  private:
    std::optional<std::string> api_;
    std::optional<std::string> sala_;
    std::optional<std::string> impresora_;
    std::optional<std::uint16_t> ancho_;
    std::optional<bool> enviar_siempre_;
};

}  // namespace impresora
