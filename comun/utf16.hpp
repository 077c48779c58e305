#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace comun {

// Windows speaks UTF-16 and the program UTF-8; these are the crossings between the two.

// UTF-16 to UTF-8, refusing text that is not valid UTF-16 (an unpaired surrogate).
std::optional<std::string> utf8_estricto(std::u16string_view texto);

// UTF-16 to UTF-8 where every unit that is not part of a valid surrogate pair becomes U+FFFD and
// the decoding goes on with the next unit.
std::string utf8_con_reemplazo(std::u16string_view texto);

// UTF-8 to UTF-16. Text from the program is valid UTF-8; should it not be, each maximal ill-formed
// subsequence becomes one U+FFFD, as Unicode recommends.
std::u16string utf16_de(std::string_view texto);

}  // namespace comun
