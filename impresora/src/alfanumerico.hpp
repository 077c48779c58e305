#pragma once

namespace impresora {

// A letter or digit in the widest sense: Unicode's Alphabetic property or a number of general
// category Nd, Nl or No ("é", "Ñ", "²" and "٣" count; "_" and "-" do not).
bool es_alfanumerico(char32_t caracter);

}  // namespace impresora
