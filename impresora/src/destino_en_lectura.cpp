/*
 * Holds the field names of a Destino and the lookups that use them. A name's index in NOMBRES
 * equals its Campo value, which is why por_nombre can return por_posicion(i) and ausente can
 * report NOMBRES[i].
 */
#include "impresora/src/destino_en_lectura.hpp"

#include <array>
#include <utility>

namespace impresora {

namespace {

// Same order as Campo and the members; ausente takes the first REQUERIDOS entries as the required
// ones.
constexpr std::array<std::string_view, DestinoEnLectura::CAMPOS> NOMBRES = {
    "api", "sala", "impresora", "ancho", "enviarSiempre"};

}  // namespace

// Exact, case-sensitive comparison: "Api" is no field.
std::optional<DestinoEnLectura::Campo> DestinoEnLectura::por_nombre(std::string_view nombre) {
    for (std::size_t i = 0; i < NOMBRES.size(); ++i) {
        if (nombre == NOMBRES[i]) {
            return por_posicion(i);
        }
    }
    return std::nullopt;
}

// Only the first gap is named: with sala and ancho both missing it returns "sala".
std::optional<std::string_view> DestinoEnLectura::ausente() const {
    const std::array<bool, REQUERIDOS> presentes = {api_.has_value(), sala_.has_value(),
                                                    impresora_.has_value(), ancho_.has_value()};
    for (std::size_t i = 0; i < REQUERIDOS; ++i) {
        if (!presentes[i]) {
            return NOMBRES[i];
        }
    }
    return std::nullopt;
}

// Dereferences each required optional, so it must only be called once ausente() returned nothing.
// The rvalue qualifier lets the strings be moved out.
Destino DestinoEnLectura::tomar() && {
    return Destino{.api = std::move(*api_),
                   .sala = std::move(*sala_),
                   .impresora = std::move(*impresora_),
                   .ancho = *ancho_,
                   .enviarSiempre = enviar_siempre_.value_or(false)};
}

}  // namespace impresora
