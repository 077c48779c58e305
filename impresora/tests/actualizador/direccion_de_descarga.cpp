#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "impresora/src/actualizador/hilo.hpp"

namespace impresora::actualizador {
namespace {

// Plain HTTP reaches this machine and nothing else, however the address is written; HTTPS
// addresses are used as they stand.
TEST(DireccionDeDescarga, HttpSoloHaciaLaPropiaMaquina) {
    struct Caso {
        std::string url;
        std::optional<std::string> direccion;
    };
    const Caso casos[] = {
        {"https://pos.example.com/descargas/", "https://pos.example.com/descargas/"},
        {"http://127.0.0.1:19411/descargas", "http://127.0.0.1:19411/descargas"},
        {"http://localhost:19411", "http://localhost:19411/"},
        {"http://localhost:80/x", "http://localhost/x"},
        // A user name and password before the real host.
        {"http://127.0.0.1:80@evil.example/", std::nullopt},
        {"http://localhost:x@127.0.0.2:19411/descargas", std::nullopt},
        {"http://localhost:@evil.example/", std::nullopt},
        {"http://127.0.0.1:1@localhost:2/", std::nullopt},
        // Another reader would find a user name here; as parsed, the "@" is in the path.
        {"http://127.0.0.1:80\\@evil.example/", "http://127.0.0.1/@evil.example/"},
        // What the prefix rule already refused, and a port that is not one.
        {"http://127.0.0.1:99999/", std::nullopt},
        {"http://localhost/x", std::nullopt},
        {"http://127.0.0.1", std::nullopt},
        {"http://127.0.0.2:1", std::nullopt},
        {"HTTPS://127.0.0.1:1", std::nullopt},
        {"HTTP://localhost:1", std::nullopt},
        {"ftp://127.0.0.1:1", std::nullopt},
        {"http://example.com", std::nullopt},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(direccion_de_descarga(caso.url), caso.direccion) << caso.url;
    }
}

}  // namespace
}  // namespace impresora::actualizador
