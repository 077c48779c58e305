#include <malloc.h>

#include "caja/src/memoria.hpp"

namespace caja {

namespace {

// Above the largest block a print request needs (1,398,104 bytes of base64 and more of JSON).
constexpr int UMBRAL_DE_MAPEO = 4 * 1024 * 1024;
constexpr int UMBRAL_DE_RECORTE = 16 * 1024 * 1024;

}  // namespace

void ajustar_memoria_para_tickets() {
    // A setting the allocator refuses only leaves its default in place.
    (void)mallopt(M_MMAP_THRESHOLD, UMBRAL_DE_MAPEO);
    (void)mallopt(M_TRIM_THRESHOLD, UMBRAL_DE_RECORTE);
}

}  // namespace caja
