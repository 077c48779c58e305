#pragma once

#include <string_view>

namespace impresora {

// Who the printing agent is, as the page and the store's services see it.
inline constexpr std::string_view NOMBRE_DEL_AGENTE = "vorbel-impresora";
inline constexpr std::string_view VERSION_DEL_AGENTE = "0.5.0";
// The user agent of its requests to the store's API and the update site.
inline constexpr char AGENTE_DE_USUARIO[] = "vorbel-impresora/0.5.0";

}  // namespace impresora
