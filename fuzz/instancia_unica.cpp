// The hand-over a later start sends to the running copy: any bytes either unpack or are dropped,
// and whatever unpacks packs back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "caja/src/marco/instancia_unica.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    std::string_view bytes(reinterpret_cast<const char*>(datos), largo);
    auto arranque = caja::marco::desempaquetar(bytes);
    if (arranque && caja::marco::empaquetar(*arranque) != bytes) {
        std::abort();
    }
    return 0;
}
