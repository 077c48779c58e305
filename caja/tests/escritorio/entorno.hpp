#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "caja/tests/escritorio/pantalla.hpp"
#include "caja/tests/escritorio/programa.hpp"
#include "caja/tests/escritorio/servidor_http.hpp"

namespace caja::marco::prueba {

// Each window test: a private display, a local HTTP server for its pages, its own data and
// configuration folders, and its own application identifier, so tests run side by side.
class PruebaDeEscritorio : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The environment the test program runs in.
    std::vector<std::string> entorno() const;
    // Puts that environment in this process, for tests that use the layer in-process.
    void usar_el_entorno_en_este_proceso() const;
    // Starts the test program with these arguments after its identifier.
    std::unique_ptr<Programa> lanzar(std::vector<std::string> argumentos,
                                     const std::string& carpeta = "");

    static Pantalla* pantalla_;
    ServidorHttp servidor_;
    std::filesystem::path carpeta_;
    std::string identificador_;
};

}  // namespace caja::marco::prueba
