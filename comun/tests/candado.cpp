/*
 * Tests for Candado, a lock around a value: an exception thrown while its guard is held poisons it
 * for good but keeps the value, one already unwinding when the lock is taken does not, and it
 * excludes between threads.
 */
#include "comun/candado.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(Candado, UnaExcepcionDentroLoEnvenenaParaSiempre) {
    comun::Candado<int> candado(1);
    EXPECT_THROW(
        {
            auto guardia = candado.bloquear();
            *guardia = 2;
            throw std::runtime_error("falla");
        },
        std::runtime_error);
    auto guardia = candado.bloquear();
    EXPECT_TRUE(guardia.envenenado());
    EXPECT_EQ(*guardia, 2);  // the value stays usable
}

TEST(Candado, UnaExcepcionYaEnCursoAlTomarloNoLoEnvenena) {
    comun::Candado<int> candado;
    struct TomaAlDestruir {
        comun::Candado<int>& candado;
        // This destructor runs during the unwinding of the throw below, so the guard is made and
        // dropped while an exception is already in flight.
        ~TomaAlDestruir() { *candado.bloquear() += 1; }
    };
    try {
        TomaAlDestruir toma{candado};
        throw std::runtime_error("ya en curso");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(candado.envenenado());
    EXPECT_EQ(*candado.bloquear(), 1);
}

TEST(Candado, ExcluyeEntreHilos) {
    comun::Candado<long> candado;
    std::vector<std::jthread> hilos;
    for (int h = 0; h < 8; ++h) {
        hilos.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                *candado.bloquear() += 1;
            }
        });
    }
    hilos.clear();
    EXPECT_EQ(*candado.bloquear(), 80000);
    EXPECT_FALSE(candado.envenenado());
}

}  // namespace
