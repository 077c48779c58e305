#pragma once

// Integers modulo p = 2^255 − 19 for the curve checks of this module; nothing here is secret,
// so nothing here needs to run in constant time.

#include <array>
#include <cstdint>

namespace impresora::actualizador::campo {

// Integers modulo p = 2^255 − 19, five limbs of 51 bits. Every operation leaves its limbs
// carried, so a product of two of them always fits 128 bits.
struct Campo {
    std::array<std::uint64_t, 5> v{};
};

inline constexpr std::uint64_t MASCARA = (std::uint64_t{1} << 51) - 1;

// Until every limb holds at most 51 bits; the fold of the top carry is small, so this ends
// within a few rounds.
inline Campo acarrear(Campo a) {
    auto cabe = [&] {
        for (std::uint64_t limbo : a.v) {
            if (limbo > MASCARA) {
                return false;
            }
        }
        return true;
    };
    while (!cabe()) {
        for (int i = 0; i < 4; ++i) {
            a.v[i + 1] += a.v[i] >> 51;
            a.v[i] &= MASCARA;
        }
        a.v[0] += 19 * (a.v[4] >> 51);
        a.v[4] &= MASCARA;
    }
    return a;
}

inline Campo pequeno(std::uint64_t valor) {
    Campo a;
    a.v[0] = valor;
    return acarrear(a);
}

inline Campo sumar(const Campo& a, const Campo& b) {
    Campo r;
    for (int i = 0; i < 5; ++i) {
        r.v[i] = a.v[i] + b.v[i];
    }
    return acarrear(r);
}

// a − b as a + 2p − b, so no limb goes below zero.
inline Campo restar(const Campo& a, const Campo& b) {
    Campo r;
    r.v[0] = a.v[0] + 2 * (MASCARA - 18) - b.v[0];
    for (int i = 1; i < 5; ++i) {
        r.v[i] = a.v[i] + 2 * MASCARA - b.v[i];
    }
    return acarrear(r);
}

inline Campo multiplicar(const Campo& a, const Campo& b) {
    using Doble = unsigned __int128;
    const auto& x = a.v;
    const auto& y = b.v;
    Doble r[5];
    r[0] = Doble(x[0]) * y[0] + Doble(19) * (Doble(x[1]) * y[4] + Doble(x[2]) * y[3] +
                                             Doble(x[3]) * y[2] + Doble(x[4]) * y[1]);
    r[1] = Doble(x[0]) * y[1] + Doble(x[1]) * y[0] +
           Doble(19) * (Doble(x[2]) * y[4] + Doble(x[3]) * y[3] + Doble(x[4]) * y[2]);
    r[2] = Doble(x[0]) * y[2] + Doble(x[1]) * y[1] + Doble(x[2]) * y[0] +
           Doble(19) * (Doble(x[3]) * y[4] + Doble(x[4]) * y[3]);
    r[3] = Doble(x[0]) * y[3] + Doble(x[1]) * y[2] + Doble(x[2]) * y[1] + Doble(x[3]) * y[0] +
           Doble(19) * (Doble(x[4]) * y[4]);
    r[4] = Doble(x[0]) * y[4] + Doble(x[1]) * y[3] + Doble(x[2]) * y[2] + Doble(x[3]) * y[1] +
           Doble(x[4]) * y[0];
    for (int i = 0; i < 4; ++i) {
        r[i + 1] += r[i] >> 51;
        r[i] &= MASCARA;
    }
    Campo c;
    const Doble arrastre = r[4] >> 51;
    r[4] &= MASCARA;
    r[0] += arrastre * 19;
    r[1] += r[0] >> 51;
    r[0] &= MASCARA;
    for (int i = 0; i < 5; ++i) {
        c.v[i] = static_cast<std::uint64_t>(r[i]);
    }
    return acarrear(c);
}

// a^e, e given as 32 little-endian bytes.
inline Campo potencia(const Campo& a, const std::array<std::uint8_t, 32>& e) {
    Campo r = pequeno(1);
    for (int bit = 255; bit >= 0; --bit) {
        r = multiplicar(r, r);
        if ((e[bit / 8] >> (bit % 8)) & 1) {
            r = multiplicar(r, a);
        }
    }
    return r;
}

// The one representative below p.
inline std::array<std::uint8_t, 32> a_bytes(Campo a) {
    a = acarrear(a);
    // Adding 19 carries out of bit 255 exactly when a ≥ p.
    std::uint64_t q = (a.v[0] + 19) >> 51;
    for (int i = 1; i < 5; ++i) {
        q = (a.v[i] + q) >> 51;
    }
    a.v[0] += 19 * q;
    for (int i = 0; i < 4; ++i) {
        a.v[i + 1] += a.v[i] >> 51;
        a.v[i] &= MASCARA;
    }
    a.v[4] &= MASCARA;
    std::array<std::uint8_t, 32> bytes{};
    int posicion = 0;
    for (int i = 0; i < 5; ++i) {
        for (int b = 0; b < 51; ++b, ++posicion) {
            if ((a.v[i] >> b) & 1) {
                bytes[posicion / 8] |= static_cast<std::uint8_t>(1u << (posicion % 8));
            }
        }
    }
    return bytes;
}

inline bool es_cero(const Campo& a) {
    return a_bytes(a) == std::array<std::uint8_t, 32>{};
}

inline bool es_uno(const Campo& a) {
    std::array<std::uint8_t, 32> uno{};
    uno[0] = 1;
    return a_bytes(a) == uno;
}

inline Campo desde_bytes(const std::array<std::uint8_t, 32>& s) {
    auto cargar = [&](int i) {
        std::uint64_t r = 0;
        for (int k = 0; k < 8; ++k) {
            r |= std::uint64_t{s[i + k]} << (8 * k);
        }
        return r;
    };
    Campo a;
    a.v[0] = cargar(0) & MASCARA;
    a.v[1] = (cargar(6) >> 3) & MASCARA;
    a.v[2] = (cargar(12) >> 6) & MASCARA;
    a.v[3] = (cargar(19) >> 1) & MASCARA;
    a.v[4] = (cargar(24) >> 12) & MASCARA;  // bit 255, the sign of x, left out
    return acarrear(a);
}

// p − 2 and (p − 1) / 2, little-endian.
constexpr std::array<std::uint8_t, 32> exponente(std::uint8_t primero, std::uint8_t ultimo) {
    std::array<std::uint8_t, 32> e{};
    for (auto& b : e) {
        b = 0xFF;
    }
    e[0] = primero;
    e[31] = ultimo;
    return e;
}
inline constexpr auto P_MENOS_2 = exponente(0xEB, 0x7F);
inline constexpr auto MITAD_DE_P_MENOS_1 = exponente(0xF6, 0x3F);
// (p − 5) / 8 and (p − 1) / 4, for square roots.
inline constexpr auto OCTAVO_DE_P_MENOS_5 = exponente(0xFD, 0x0F);
inline constexpr auto CUARTO_DE_P_MENOS_1 = exponente(0xFB, 0x1F);

inline Campo negar(const Campo& a) {
    return restar(pequeno(0), a);
}

inline Campo inverso(const Campo& a) {
    return potencia(a, P_MENOS_2);
}

// d = −121665 / 121666.
inline Campo constante_d() {
    return multiplicar(restar(pequeno(0), pequeno(121665)), inverso(pequeno(121666)));
}

}  // namespace impresora::actualizador::campo
