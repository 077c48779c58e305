/*
 * A vector fast path for base64 decoding. On x86-64 GCC-compatible builds running on a processor
 * with AVX2, bloques_avx2 decodes whole 32-symbol blocks and stops at the first block holding
 * anything outside the alphabet; elsewhere the entry point decodes nothing. It returns how many
 * symbols it took, always a multiple of 32, and writes 24 bytes per block. The remaining symbols,
 * and any bad block, are left to the caller's scalar loop.
 */
#include "comun/base64_bloques.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VORBEL_BASE64_AVX2 1
#endif

namespace comun::detalle {

#ifdef VORBEL_BASE64_AVX2

namespace {

// Per 32 symbols: classify every byte by its two nibbles (a byte outside the alphabet has a
// common bit in both lookups), turn symbols into 6-bit values by one offset per range, then
// pack four values into three bytes and squeeze out the fourth byte of every lane.
__attribute__((target("avx2"))) std::size_t bloques_avx2(const char* entrada, std::size_t largo,
                                                         char* salida, std::size_t capacidad) {
    // Each lookup constant repeats its 16 entries in both halves, because _mm256_shuffle_epi8
    // looks up within each 128-bit half separately.
    const __m256i clase_baja =
        _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                         0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                         0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i clase_alta =
        _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    // Offsets by high nibble; '/' shares its nibble with '+' and takes the slot before it.
    const __m256i desplazamiento =
        _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                         -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i barra = _mm256_set1_epi8('/');
    const __m256i pares = _mm256_set1_epi32(0x01400140);
    const __m256i cuartetos = _mm256_set1_epi32(0x00011000);
    const __m256i orden_de_bytes =
        _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                         10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i juntar = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);

    std::size_t leidos = 0;
    std::size_t escritos = 0;
    // The store writes 32 bytes even though only 24 are decoded, so a block is taken only while 32
    // bytes of room remain. Example: with largo 96 and capacidad 80, the third block needs 48 + 32
    // = 80, which fits, so 96 symbols give 72 bytes. The 8 extra bytes land in space that is
    // written again afterwards.
    while (leidos + 32 <= largo && escritos + 32 <= capacidad) {
        const __m256i simbolos =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entrada + leidos));
        // The 32-bit shift pulls in bits from the neighbouring byte, so the nibble mask keeps only
        // each byte's own high nibble.
        const __m256i altos = _mm256_and_si256(_mm256_srli_epi32(simbolos, 4), nibble);
        const __m256i bajos = _mm256_and_si256(simbolos, nibble);
        // _mm256_testz_si256 is nonzero only when the two class vectors share no set bit. Any
        // shared bit ends the loop before this block is decoded, so the caller judges its symbols.
        if (!_mm256_testz_si256(_mm256_shuffle_epi8(clase_baja, bajos),
                                _mm256_shuffle_epi8(clase_alta, altos))) {
            break;
        }
        const __m256i indice = _mm256_add_epi8(_mm256_cmpeq_epi8(simbolos, barra), altos);
        const __m256i valores =
            _mm256_add_epi8(simbolos, _mm256_shuffle_epi8(desplazamiento, indice));
        // The two multiply-adds join each pair of 6-bit values into 12 bits, then each pair of
        // those into a group's 24 bits, one group per 32-bit lane.
        const __m256i por_pares = _mm256_maddubs_epi16(valores, pares);
        const __m256i por_grupos = _mm256_madd_epi16(por_pares, cuartetos);
        // The byte shuffle puts the three data bytes of each lane in output order and zeroes the
        // fourth. The dword permute then moves the high half's three dwords down beside the low
        // half's, giving 24 contiguous bytes.
        const __m256i bytes =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(por_grupos, orden_de_bytes), juntar);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(salida + escritos), bytes);
        leidos += 32;
        escritos += 24;
    }
    return leidos;
}

bool tiene_avx2() {
    // The static is set on the first call, so the processor is queried only once per process.
    static const bool tiene = __builtin_cpu_supports("avx2");
    return tiene;
}

}  // namespace

std::size_t decodificar_bloques_base64(const char* entrada, std::size_t largo, char* salida,
                                       std::size_t capacidad) {
    // bloques_avx2 is compiled for AVX2, so it is called only after this check finds the processor
    // has it.
    return tiene_avx2() ? bloques_avx2(entrada, largo, salida, capacidad) : 0;
}

#else

// With no vector path, no symbols are taken and the caller decodes every one.
std::size_t decodificar_bloques_base64(const char*, std::size_t, char*, std::size_t) {
    return 0;
}

#endif

}  // namespace comun::detalle
