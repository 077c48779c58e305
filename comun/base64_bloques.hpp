#pragma once

#include <cstddef>

namespace comun::detalle {

// The bulk of strict base64 decoding, done with the processor's vector instructions where it
// has them: decodes 32-symbol blocks from the start of `entrada` (standard alphabet only, no pad)
// into 24 bytes each, and stops before the first block that holds any other byte, before
// `largo` symbols are passed, or before a block's 32-byte store would pass `capacidad` bytes of
// `salida` (a store may write up to 8 bytes past the block's output; what lies there is the
// caller's to overwrite). Returns how many symbols it decoded, a multiple of 32; 0 on processors
// without the instructions. The caller decodes and judges the rest.
std::size_t decodificar_bloques_base64(const char* entrada, std::size_t largo, char* salida,
                                       std::size_t capacidad);

}  // namespace comun::detalle
