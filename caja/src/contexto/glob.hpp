#pragma once

#include <string_view>

namespace caja::contexto {

// Shell-style matching of a whole text: "*" any run of characters, "?" one character,
// "[...]" one of a set (with ranges, "!" to negate). Every other character stands for itself.
bool coincide_glob(std::string_view patron, std::string_view texto);

}  // namespace caja::contexto
