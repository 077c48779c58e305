#include "caja/src/marco/cerrojo.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>

#include "comun/tests/carpeta_temporal.hpp"

namespace caja::marco {

namespace {

// The profile's lock: the first taker holds it; a second one (another open of the file, as
// another process would do) learns it is held; the first letting go frees it.
TEST(Cerrojo, ElPrimeroLoTomaElSegundoSabeQueEstaTomado) {
    comun::pruebas::CarpetaTemporal carpeta;
    const std::filesystem::path ruta = carpeta / "lockfile";
    std::optional<std::expected<Cerrojo, std::string>> primero = tomar_cerrojo(ruta);
    ASSERT_TRUE(*primero) << primero->error();
    EXPECT_TRUE((*primero)->tomado());
    struct stat datos {};
    ASSERT_EQ(::stat(ruta.c_str(), &datos), 0);
    EXPECT_EQ(datos.st_mode & 07777, 0600u);

    auto segundo = tomar_cerrojo(ruta);
    ASSERT_TRUE(segundo) << segundo.error();
    EXPECT_FALSE(segundo->tomado());

    primero.reset();
    auto tercero = tomar_cerrojo(ruta);
    ASSERT_TRUE(tercero) << tercero.error();
    EXPECT_TRUE(tercero->tomado());
}

TEST(Cerrojo, UnArchivoQueNoSePuedeAbrirEsUnError) {
    comun::pruebas::CarpetaTemporal carpeta;
    EXPECT_EQ(tomar_cerrojo(carpeta / "no-existe" / "lockfile").error(),
              "No such file or directory (os error 2)");
}

}  // namespace

}  // namespace caja::marco
