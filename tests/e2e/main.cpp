// The whole-program tests' entry: the process takes its own namespaces before the first test and
// before any thread, and only when tests run (listing them needs nothing).

#include <gtest/gtest.h>

#include "tests/e2e/apoyo/caja_entera.hpp"

namespace {

class ProcesoPropio : public ::testing::Environment {
  public:
    void SetUp() override { caja::entera::preparar_el_proceso(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ProcesoPropio);
    return RUN_ALL_TESTS();
}
