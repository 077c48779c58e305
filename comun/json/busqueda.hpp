#pragma once

// Bulk scanning of string bodies: the reader and the writer look for the next byte that needs
// attention sixteen bytes at a time, so a long plain string costs about one pass over memory.

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace comun::json::detalle {

// A byte a string body cannot hold as it is: '"', '\\', a control character and, when
// `no_ascii` is asked for, any byte of a multi-byte UTF-8 character.
template <bool no_ascii>
inline bool es_especial(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20 || (no_ascii && c >= 0x80);
}

#if defined(__SSE2__)
template <bool no_ascii>
inline int mascara_especial(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i limite = _mm_set1_epi8(0x1F);
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, limite), limite);
    const __m128i comilla = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i barra = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    int mascara = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(comilla, barra), control));
    if constexpr (no_ascii) {
        mascara |= _mm_movemask_epi8(v);
    }
    return mascara;
}
#endif

// The first byte in [p, fin) that es_especial() marks, or fin.
template <bool no_ascii>
inline const char* buscar_especial(const char* p, const char* fin) {
#if defined(__SSE2__)
    while (fin - p >= 64) {
        const int a = mascara_especial<no_ascii>(p);
        const int b = mascara_especial<no_ascii>(p + 16);
        const int c = mascara_especial<no_ascii>(p + 32);
        const int d = mascara_especial<no_ascii>(p + 48);
        if ((a | b | c | d) != 0) {
            const unsigned long long todas = static_cast<unsigned long long>(a) |
                                             (static_cast<unsigned long long>(b) << 16) |
                                             (static_cast<unsigned long long>(c) << 32) |
                                             (static_cast<unsigned long long>(d) << 48);
            return p + __builtin_ctzll(todas);
        }
        p += 64;
    }
    while (fin - p >= 16) {
        const int a = mascara_especial<no_ascii>(p);
        if (a != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(a));
        }
        p += 16;
    }
#endif
    while (p < fin && !es_especial<no_ascii>(static_cast<unsigned char>(*p))) {
        ++p;
    }
    return p;
}

}  // namespace comun::json::detalle
