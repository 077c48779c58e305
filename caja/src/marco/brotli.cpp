/*
 * Expands a whole Brotli buffer with the streaming decoder. It feeds all the input and collects
 * the output in 16 KiB blocks until the stream ends. Trailing bytes, a truncated stream and
 * decoder errors each produce their own message.
 */
#include "caja/src/marco/brotli.hpp"

#include <brotli/decode.h>

#include <memory>

namespace caja::marco {

std::expected<std::string, std::string> expandir_brotli(std::string_view comprimido) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> estado(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!estado) {
        return std::unexpected(std::string("brotli: out of memory"));
    }
    std::string expandido;
    auto entrada = reinterpret_cast<const uint8_t*>(comprimido.data());
    size_t quedan = comprimido.size();
    for (;;) {
        uint8_t bloque[16384];
        uint8_t* salida = bloque;
        size_t libres = sizeof(bloque);
        BrotliDecoderResult resultado = BrotliDecoderDecompressStream(
            estado.get(), &quedan, &entrada, &libres, &salida, nullptr);
        // Bytes written are counted from the space left in the block, and they are kept before the
        // result is checked.
        expandido.append(reinterpret_cast<const char*>(bloque), sizeof(bloque) - libres);
        switch (resultado) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // The stream ended but input remains, which is rejected rather than ignored.
                if (quedan != 0) {
                    return std::unexpected(std::string("brotli: data after the end of the stream"));
                }
                return expandido;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                // The block filled up, so the loop decodes again into a fresh block with the
                // remaining input.
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                // All input was consumed before the stream's end.
                return std::unexpected(std::string("brotli: the stream is truncated"));
            default:
                return std::unexpected(
                    std::string("brotli: ") +
                    BrotliDecoderErrorString(BrotliDecoderGetErrorCode(estado.get())));
        }
    }
}

}  // namespace caja::marco
