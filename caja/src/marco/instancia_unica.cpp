/*
 * Encodes a second start's folder and arguments as length-prefixed byte strings and decodes them
 * back. Decoding rejects any input that is oversized, truncated, or has bytes left over.
 */
#include "caja/src/marco/instancia_unica.hpp"

#include <cstdint>

namespace caja::marco {

namespace {

// A hand-over larger than this is not a start's arguments.
constexpr size_t TAMANO_MAXIMO = 1 << 20;

void poner_longitud(std::string& salida, size_t longitud) {
    // The least significant byte goes first: a length of 258 is written as the bytes 2, 1, 0, 0.
    auto valor = static_cast<std::uint32_t>(longitud);
    for (int i = 0; i < 4; ++i) {
        salida += static_cast<char>((valor >> (8 * i)) & 0xff);
    }
}

std::optional<std::uint32_t> leer_longitud(std::string_view& bytes) {
    if (bytes.size() < 4) {
        return std::nullopt;
    }
    std::uint32_t valor = 0;
    for (int i = 0; i < 4; ++i) {
        // The cast to unsigned char stops bytes above 127 from sign-extending before the shift.
        valor |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    bytes.remove_prefix(4);
    return valor;
}

std::optional<std::string> leer_texto(std::string_view& bytes) {
    auto longitud = leer_longitud(bytes);
    // Fails when the declared length is larger than the bytes left, so a corrupt length cannot
    // read past the end.
    if (!longitud || *longitud > bytes.size()) {
        return std::nullopt;
    }
    std::string texto(bytes.substr(0, *longitud));
    bytes.remove_prefix(*longitud);
    return texto;
}

}  // namespace

std::string empaquetar(const SegundoArranque& arranque) {
    std::string salida;
    poner_longitud(salida, arranque.argumentos.size());
    poner_longitud(salida, arranque.carpeta.size());
    salida += arranque.carpeta;
    for (const std::string& argumento : arranque.argumentos) {
        poner_longitud(salida, argumento.size());
        salida += argumento;
    }
    return salida;
}

std::optional<SegundoArranque> desempaquetar(std::string_view bytes) {
    // The size cap comes first and bounds the work, because every argument read needs at least its
    // four length bytes.
    if (bytes.size() > TAMANO_MAXIMO) {
        return std::nullopt;
    }
    auto cuantos = leer_longitud(bytes);
    if (!cuantos) {
        return std::nullopt;
    }
    SegundoArranque arranque;
    auto carpeta = leer_texto(bytes);
    if (!carpeta) {
        return std::nullopt;
    }
    arranque.carpeta = std::move(*carpeta);
    for (std::uint32_t i = 0; i < *cuantos; ++i) {
        auto argumento = leer_texto(bytes);
        if (!argumento) {
            return std::nullopt;
        }
        arranque.argumentos.push_back(std::move(*argumento));
    }
    // Leftover bytes mean the count did not match the contents, so the whole hand-over is refused.
    if (!bytes.empty()) {
        return std::nullopt;
    }
    return arranque;
}

}  // namespace caja::marco
