#include "impresora/src/actualizador/ed25519.hpp"

#include <optional>
#include <string>

#include "impresora/src/actualizador/campo.hpp"
#include "impresora/src/actualizador/sha512.hpp"

namespace impresora::actualizador {

namespace {

using namespace campo;

using Bytes32 = std::array<std::uint8_t, 32>;

// A point in extended coordinates: x = X/Z, y = Y/Z, x·y = T/Z.
struct Punto {
    Campo x, y, z, t;
};

Punto neutro() {
    return {pequeno(0), pequeno(1), pequeno(1), pequeno(0)};
}

// The unified addition of the curve −x² + y² = 1 + d·x²·y² (also doubles).
Punto sumar_puntos(const Punto& p, const Punto& q) {
    static const Campo dos_d = sumar(constante_d(), constante_d());
    const Campo a = multiplicar(restar(p.y, p.x), restar(q.y, q.x));
    const Campo b = multiplicar(sumar(p.y, p.x), sumar(q.y, q.x));
    const Campo c = multiplicar(multiplicar(p.t, dos_d), q.t);
    const Campo zz = multiplicar(p.z, q.z);
    const Campo d = sumar(zz, zz);
    const Campo e = restar(b, a);
    const Campo f = restar(d, c);
    const Campo g = sumar(d, c);
    const Campo h = sumar(b, a);
    return {multiplicar(e, f), multiplicar(g, h), multiplicar(f, g), multiplicar(e, h)};
}

bool es_impar(const Campo& a) {
    return (a_bytes(a)[0] & 1) != 0;
}

// The point a 32-byte code names: y from the low 255 bits (not reduced first), x the root of
// (y² − 1) / (d·y² + 1) whose parity the top bit gives.
std::optional<Punto> decodificar(const Bytes32& codigo) {
    const Campo y = desde_bytes(codigo);
    const Campo y2 = multiplicar(y, y);
    const Campo u = restar(y2, pequeno(1));
    const Campo v = sumar(multiplicar(constante_d(), y2), pequeno(1));
    const Campo v3 = multiplicar(multiplicar(v, v), v);
    const Campo v7 = multiplicar(multiplicar(v3, v3), v);
    Campo x = multiplicar(multiplicar(u, v3), potencia(multiplicar(u, v7), OCTAVO_DE_P_MENOS_5));
    const Campo prueba = multiplicar(v, multiplicar(x, x));
    if (!es_cero(restar(prueba, u))) {
        if (!es_cero(sumar(prueba, u))) {
            return std::nullopt;
        }
        static const Campo raiz_de_menos_uno = potencia(pequeno(2), CUARTO_DE_P_MENOS_1);
        x = multiplicar(x, raiz_de_menos_uno);
    }
    if (es_impar(x) != ((codigo[31] >> 7) != 0)) {
        x = negar(x);
    }
    return Punto{x, y, pequeno(1), multiplicar(x, y)};
}

Bytes32 codificar(const Punto& p) {
    const Campo z = inverso(p.z);
    Bytes32 codigo = a_bytes(multiplicar(p.y, z));
    if (es_impar(multiplicar(p.x, z))) {
        codigo[31] |= 0x80;
    }
    return codigo;
}

// Scalars modulo the group order L = 2^252 + 27742317777372353535851937790883648493, as four
// little-endian 64-bit words.
using Escalar = std::array<std::uint64_t, 4>;
constexpr Escalar ORDEN = {0x5812631a5cf5d3edULL, 0x14def9dea2f79cd6ULL, 0, 0x1000000000000000ULL};

bool menor_que(const Escalar& a, const Escalar& b) {
    for (int i = 3; i >= 0; --i) {
        if (a[i] != b[i]) {
            return a[i] < b[i];
        }
    }
    return false;
}

Escalar restar_escalares(const Escalar& a, const Escalar& b) {
    Escalar r{};
    std::uint64_t prestamo = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t resta = a[i] - b[i] - prestamo;
        prestamo = (a[i] < b[i] || (a[i] == b[i] && prestamo != 0)) ? 1 : 0;
        r[i] = resta;
    }
    return r;
}

template <std::size_t N>
bool bit(const std::array<std::uint8_t, N>& bytes, std::size_t i) {
    return ((bytes[i / 8] >> (i % 8)) & 1) != 0;
}

// A little-endian number of any length, reduced modulo L one bit at a time.
template <std::size_t N>
Escalar reducir(const std::array<std::uint8_t, N>& bytes) {
    Escalar r{};
    for (std::size_t i = N * 8; i-- > 0;) {
        for (int k = 3; k > 0; --k) {
            r[k] = (r[k] << 1) | (r[k - 1] >> 63);
        }
        r[0] = (r[0] << 1) | (bit(bytes, i) ? 1 : 0);
        if (!menor_que(r, ORDEN)) {
            r = restar_escalares(r, ORDEN);
        }
    }
    return r;
}

Escalar leer_escalar(const Bytes32& bytes) {
    Escalar r{};
    for (int i = 0; i < 32; ++i) {
        r[i / 8] |= std::uint64_t{bytes[i]} << (8 * (i % 8));
    }
    return r;
}

bool bit_del_escalar(const Escalar& e, int i) {
    return ((e[i / 64] >> (i % 64)) & 1) != 0;
}

const Punto& base() {
    static const Punto b = [] {
        Bytes32 codigo{};
        codigo[0] = 0x58;
        for (int i = 1; i < 32; ++i) {
            codigo[i] = 0x66;
        }
        return *decodificar(codigo);
    }();
    return b;
}

}  // namespace

bool verificar_ed25519(const LlavePublica& llave, const Firma& firma, std::string_view mensaje) {
    Bytes32 r{};
    Bytes32 s_bytes{};
    std::copy(firma.begin(), firma.begin() + 32, r.begin());
    std::copy(firma.begin() + 32, firma.end(), s_bytes.begin());
    const Escalar s = leer_escalar(s_bytes);
    if (!menor_que(s, ORDEN)) {
        return false;
    }
    std::optional<Punto> a = decodificar(llave);
    if (!a) {
        return false;
    }
    const Punto menos_a{negar(a->x), a->y, a->z, negar(a->t)};
    std::string entrada(r.begin(), r.end());
    entrada.append(llave.begin(), llave.end());
    entrada.append(mensaje);
    const Escalar k = reducir(sha512(entrada));
    // [S]B + [k](−A), both scalars at once from the top bit down.
    Punto resultado = neutro();
    for (int i = 255; i >= 0; --i) {
        resultado = sumar_puntos(resultado, resultado);
        if (bit_del_escalar(s, i)) {
            resultado = sumar_puntos(resultado, base());
        }
        if (bit_del_escalar(k, i)) {
            resultado = sumar_puntos(resultado, menos_a);
        }
    }
    return codificar(resultado) == r;
}

}  // namespace impresora::actualizador
