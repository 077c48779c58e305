#pragma once

// The register's tray icon: where the window waits when it is closed, and where the program ends.

#include <expected>
#include <string>
#include <string_view>

#include "caja/src/marco/aplicacion.hpp"

namespace caja {

inline constexpr std::string_view ID_BANDEJA = "vorbel-caja";
inline constexpr std::string_view TOOLTIP_BANDEJA = "Vorbel Caja";
inline constexpr std::string_view TOOLTIP_EN_LA_BANDEJA = "Vorbel Caja sigue en la bandeja";
inline constexpr std::string_view ELEMENTO_ABRIR = "abrir-caja";
inline constexpr std::string_view ELEMENTO_SALIR = "salir";

// Builds the icon with its menu "Abrir Vorbel Caja" / "Salir". The error is the layer's.
std::expected<void, std::string> crear_bandeja_caja(marco::Aplicacion& aplicacion);

// The handlers (main thread).
void al_menu_de_bandeja(marco::Aplicacion& aplicacion, const std::string& id);
void al_clic_en_bandeja(marco::Aplicacion& aplicacion, marco::ClicEnBandeja clic);

// The first hide of a run tells the user, through the icon's tooltip, that the register is still
// running.
void avisar_que_sigue_en_la_bandeja(marco::Aplicacion& aplicacion);

}  // namespace caja
