#include <gtest/gtest.h>

#include <chrono>

#include "impresora/src/avisos.hpp"

namespace {

// The poller's rhythm: each wait lasts its three seconds, never less, and the poll goes on.
TEST(EsperaDeCambios, DuraTresSegundosYSigue) {
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_TRUE(impresora::esperar_tres_segundos());
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(3));
}

}  // namespace
