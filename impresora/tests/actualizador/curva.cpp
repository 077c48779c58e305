#include "impresora/src/actualizador/curva.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "comun/base64.hpp"

namespace impresora::actualizador {
namespace {

std::array<std::uint8_t, 32> llave(std::string_view base64) {
    std::string bytes = comun::decodificar_base64(base64).value();
    std::array<std::uint8_t, 32> codigo{};
    std::copy(bytes.begin(), bytes.end(), codigo.begin());
    return codigo;
}

TEST(Curva, DistingueLosPuntosDeLosQueNoLoSon) {
    struct Caso {
        std::string_view codigo;
        bool punto;
    } casos[] = {
        // RFC 8032's first test key, and the two test keys of this build.
        {"11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=", true},
        {"XFmXW8WNu9o/cZWiO9k7bkEMTeumCGsLbfn7tRWBXkk=", true},
        {"8iRAMVDCMwlZW92/Wwz5JltUBPgBRsjmY+7xgwOPkGc=", true},
        // Small y: 3 has an x, 2, 7, 8 and 11 have none.
        {"AwAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", true},
        {"AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", false},
        {"BwAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", false},
        {"CAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", false},
        {"CwAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", false},
        // y = 1 (x = 0) with the sign bit set, and y = p + 1 written past p: still points.
        {"AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAIA=", true},
        {"7v///////////////////////////////////////38=", true},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(es_punto_de_la_curva(llave(caso.codigo)), caso.punto) << caso.codigo;
    }
}

}  // namespace
}  // namespace impresora::actualizador
