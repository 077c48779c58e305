/*
 * Keeps the brotli-compressed pages embedded in the executable in a map from path to compressed
 * bytes, and expands a page only when it is asked for. Lookup is by exact path through a
 * transparent comparator. Each request decodes the stored stream afresh with a streaming brotli
 * decoder.
 */
#include "caja/src/contexto/paginas.hpp"

#include <brotli/decode.h>

#include <memory>

#include "incrustado/paginas.hpp"

namespace caja::contexto {

namespace {

std::optional<std::string> expandir_brotli(std::span<const std::uint8_t> comprimido) {
    // The unique_ptr destroys the decoder on every return path.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decodificador(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!decodificador) {
        return std::nullopt;
    }
    std::string salida;
    const std::uint8_t* entrada = comprimido.data();
    std::size_t por_leer = comprimido.size();
    // Decodes into a 4096-byte stack block at a time and appends whatever was written.
    // NEEDS_MORE_OUTPUT loops again, while NEEDS_MORE_INPUT means the stream ended early and fails
    // like any error.
    while (true) {
        char bloque[4096];
        std::uint8_t* escritura = reinterpret_cast<std::uint8_t*>(bloque);
        std::size_t libre = sizeof bloque;
        BrotliDecoderResult resultado = BrotliDecoderDecompressStream(
            decodificador.get(), &por_leer, &entrada, &libre, &escritura, nullptr);
        salida.append(bloque, sizeof bloque - libre);
        if (resultado == BROTLI_DECODER_RESULT_SUCCESS) {
            // Bytes after the end of the stream mean the stored page is not what was compressed.
            return por_leer == 0 ? std::optional(std::move(salida)) : std::nullopt;
        }
        if (resultado != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            return std::nullopt;
        }
    }
}

}  // namespace

AlmacenDePaginas::AlmacenDePaginas(std::span<const ArchivoIncrustado> comprimidas) {
    for (const ArchivoIncrustado& archivo : comprimidas) {
        // On duplicate paths, emplace keeps the first entry and ignores later ones.
        paginas_.emplace(archivo.ruta, archivo.bytes);
    }
}

std::optional<std::string> AlmacenDePaginas::pagina(std::string_view ruta) const {
    auto encontrada = paginas_.find(ruta);
    if (encontrada == paginas_.end()) {
        return std::nullopt;
    }
    return expandir_brotli(encontrada->second);
}

AlmacenDePaginas paginas_incrustadas() {
    return AlmacenDePaginas(incrustado::paginas);
}

}  // namespace caja::contexto
