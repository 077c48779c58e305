/*
 * Tests that brotli expansion returns the full output of a complete stream and fails on a stream
 * cut short, on bytes after its end, and on input that is no stream.
 */
#include "caja/src/marco/brotli.hpp"

#include <gtest/gtest.h>

namespace caja::marco {

namespace {

// "hola, caja\n" as the brotli tool compresses it.
const std::string COMPRIMIDO("\x21\x28\x00\x04\x68\x6f\x6c\x61\x2c\x20\x63\x61\x6a\x61\x0a\x03",
                             16);

TEST(Brotli, ExpandeElFlujoEnteroYRechazaElDanadoOCortado) {
    EXPECT_EQ(expandir_brotli(COMPRIMIDO), "hola, caja\n");
    // Ten of the sixteen bytes: the decoder runs out of input before the stream's end.
    EXPECT_EQ(expandir_brotli(COMPRIMIDO.substr(0, 10)),
              std::unexpected(std::string("brotli: the stream is truncated")));
    EXPECT_EQ(expandir_brotli(COMPRIMIDO + "x"),
              std::unexpected(std::string("brotli: data after the end of the stream")));
    EXPECT_FALSE(expandir_brotli("\xff\xff\xff\xff"));
}

}  // namespace

}  // namespace caja::marco
