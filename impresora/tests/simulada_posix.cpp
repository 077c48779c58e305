#include <gtest/gtest.h>

#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/simulada.hpp"

namespace {

using namespace impresora;

TEST(SimuladaPosix, UnaRutaQueNoEsUtf8SeMuestraConReemplazo) {
    comun::pruebas::CarpetaTemporal raiz;
    std::atomic<std::uint32_t> trabajos{0};
    ImpresoraSimulada simulada(ImpresoraSimulada::Entorno{
        .carpeta = [&] { return raiz / "datos\xff\xe2\x82" / "simulada"; },
        .hora = [] { return HoraLocal{}; },
        .trabajos = &trabajos});
    EXPECT_EQ(simulada.registro().puerto,
              (raiz / "datos\xEF\xBF\xBD\xEF\xBF\xBD" / "simulada").string());
}

}  // namespace
