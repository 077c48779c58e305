// The whole program and the updater: an installed copy that finds an installation left pending
// by its previous run hands over to the installer before any window opens, and exits 0.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "impresora/src/actualizador/manifiesto.hpp"
#include "impresora/src/actualizador/pendiente.hpp"
#include "impresora/tests/actualizador/firmante_de_prueba.hpp"
#include "impresora/tests/actualizador/instalador_de_prueba.hpp"
#include "tests/e2e/apoyo/caja_entera.hpp"

namespace caja::entera {

namespace {

namespace actualizador = impresora::actualizador;

// An installed copy with what the update thread of an earlier run left: the installer, then
// pendiente.json.
struct CajaConInstalacionPendiente : testing::Test {
    CajaEntera caja;
    std::filesystem::path carpeta = caja.carpeta_de_datos() / "actualizacion";
    std::filesystem::path registro = caja.carpeta() / "arranques.txt";

    CajaConInstalacionPendiente() {
        caja.servir("/", pagina_de_prueba("await informar('cargada');"));
        // Built to trust the test keys.
        const std::filesystem::path programa = caja.copiar_el_programa();
        std::filesystem::copy_file(VORBEL_CAJA_LLAVES_DE_PRUEBA, programa / "vorbel-caja",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(programa / "uninstall.exe") << "MZ";
        const std::string guion = actualizador::pruebas::guion_de_instalador(registro);
        std::filesystem::create_directories(carpeta);
        comun::pruebas::escribir_todo(actualizador::ruta_del_instalador(carpeta, "0.2.0"), guion);
        comun::pruebas::escribir_todo(
            carpeta / "pendiente.json",
            actualizador::pruebas::manifiesto_firmado("0.2.0", actualizador::sha256_en_hex(guion)));
    }

    // The hand-over happened before any window: the installer ran once in the update folder,
    // the attempt was counted and logged, and the point of sale was never asked for.
    void comprobar_la_entrega() {
        auto arranques = actualizador::pruebas::esperar_arranques(registro, 1);
        ASSERT_EQ(arranques.size(), 1u) << caja.registro();
        EXPECT_EQ(arranques[0],
                  (actualizador::pruebas::Arranque{
                      carpeta.string(), {"/S", "/UPDATE", "/R", "/ARGS", "--escondida"}}));
        EXPECT_EQ(comun::pruebas::leer_todo(carpeta / "intentos.txt"), "0.2.0 1");
        const std::string log = caja.registro();
        for (std::string_view linea :
             {"INFO La version 0.2.0 quedo lista la vez pasada; se instala antes de abrir",
              "INFO Instalando ya la version 0.2.0 (intento 1)",
              "INFO Instalador de Vorbel Caja iniciado; la aplicacion se cierra"}) {
            EXPECT_NE(log.find(linea), std::string::npos) << linea << "\n" << log;
        }
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        EXPECT_TRUE(caja.pedidos().empty());
    }
};

TEST_F(CajaConInstalacionPendiente, ArrancaAntesDeLaVentana) {
    EXPECT_EQ(caja.arrancar({"--escondida"}).esperar_fin(), 0) << caja.registro();
    comprobar_la_entrega();
}

// LOCALAPPDATA given relative to the folder the register starts in: the same data folder, and the
// installer still starts (in the update folder).
TEST_F(CajaConInstalacionPendiente, ConLocalappdataRelativaTambienArranca) {
    std::vector<std::string> entorno = caja.entorno();
    for (std::string& variable : entorno) {
        if (variable.starts_with("LOCALAPPDATA=")) {
            variable = "LOCALAPPDATA=local";
        }
    }
    ASSERT_EQ(caja.carpeta_de_datos(), caja.carpeta() / "local" / "VorbelCaja");
    EXPECT_EQ(caja.arrancar({"--escondida"}, entorno, caja.carpeta()).esperar_fin(), 0)
        << caja.registro();
    comprobar_la_entrega();
}

}  // namespace

}  // namespace caja::entera
