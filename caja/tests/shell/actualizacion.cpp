// The shell's side of the updater: the page's "actualizacion" messages, the update thread's
// parameters, and a start-up that finds an installation left pending by an earlier run.

#include "caja/src/actualizacion.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "caja/src/arranque.hpp"
#include "caja/src/contexto/identidad.hpp"
#include "caja/src/programa.hpp"
#include "caja/tests/shell/caja_de_prueba.hpp"
#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/actualizador/pendiente.hpp"
#include "impresora/tests/actualizador/firmante_de_prueba.hpp"
#include "impresora/tests/actualizador/instalador_de_prueba.hpp"
#include "impresora/tests/registro_de_prueba.hpp"

namespace caja {
namespace {

namespace fs = std::filesystem;
namespace actualizador = impresora::actualizador;
using comun::pruebas::escribir_todo;
using comun::pruebas::leer_todo;

// atender takes one page message and returns the JSON reply. The id is echoed back whatever its
// JSON type. "estado" with nothing downloaded reports lista as null, and "instalar" then fails
// with SIN_ACTUALIZACION.
TEST(MensajesDeActualizacion, LosAtiendeElActualizador) {
    pruebas::CajaDePrueba caja;
    EXPECT_EQ(caja.atender(R"({"tipo":"actualizacion","accion":"estado","id":3})"),
              R"({"id":3,"lista":null,"ok":true})");
    EXPECT_EQ(
        caja.atender(R"({"tipo":"actualizacion","accion":"instalar","id":[1]})"),
        R"({"error":"SIN_ACTUALIZACION","id":[1],"mensaje":"No hay una actualizacion lista","ok":false})");
    // An action the updater does not take, or no action at all, gives PEDIDO_INVALIDO, and a
    // missing id comes back as null.
    EXPECT_EQ(caja.atender(R"({"tipo":"actualizacion","accion":"reiniciar"})"),
              R"({"error":"PEDIDO_INVALIDO","id":null,"ok":false})");
    EXPECT_EQ(caja.atender(R"({"tipo":"actualizacion"})"),
              R"({"error":"PEDIDO_INVALIDO","id":null,"ok":false})");
}

// actualizador_de_la_caja derives the update thread's parameters from the application, the config,
// the data folder and an Actividad.
TEST(MensajesDeActualizacion, ElHiloRecibeLosDatosDeLaCaja) {
    pruebas::CajaDePrueba caja;
    impresora::Config config;
    config.urlActualizaciones = "https://pos.example.com/descargas";
    auto parametros = actualizador_de_la_caja(caja.aplicacion(), config, "/datos",
                                              std::make_shared<impresora::Actividad>());
    EXPECT_EQ(parametros.url, "https://pos.example.com/descargas");
    EXPECT_EQ(parametros.version, contexto::texto_de_version);
    // Downloads go to the actualizacion subfolder of the data folder, and the attempt count is
    // kept in that same folder.
    EXPECT_EQ(parametros.carpeta, fs::path("/datos") / "actualizacion");
    EXPECT_EQ(parametros.carpeta_intentos, parametros.carpeta);
    EXPECT_EQ(parametros.espera_inicial, std::chrono::seconds(60));
    EXPECT_EQ(parametros.producto, "Vorbel Caja");
    EXPECT_EQ(parametros.canal, CANAL_DE_ACTUALIZACION);
    EXPECT_EQ(parametros.manifiesto, "actualizacion-caja.json");
    EXPECT_EQ(parametros.ejecutable, "vorbel-caja.exe");
    EXPECT_TRUE(parametros.borrar_carpeta);
    // The window is in sight: the idle gate stays shut.
    EXPECT_FALSE(parametros.caja_desocupada());
}

// A start of the whole register in a child process (the data folder and the log are fixed once
// per process), with an installation left pending: the installer starts before any window.
struct ArranqueConPendiente : testing::Test {
    // Each test gets its own root. The child points LOCALAPPDATA at raiz/local, so carpeta is
    // where the shell keeps its data and log.
    comun::pruebas::CarpetaTemporal raiz;
    fs::path carpeta = raiz / "local" / "VorbelCaja";
    fs::path actualizacion = carpeta / "actualizacion";
    // The test installer records each of its starts here, so the parent can read them after the
    // child has exited.
    fs::path registro_del_instalador = raiz / "arranques.txt";

    // Writes an installer script, a signed manifest whose hash matches that script, and an
    // uninstall.exe in the program folder. The attempts file is written only when intentos is
    // given.
    void dejar_pendiente(std::string_view intentos) {
        const std::string guion =
            actualizador::pruebas::guion_de_instalador(registro_del_instalador);
        fs::create_directories(actualizacion);
        escribir_todo(actualizador::ruta_del_instalador(actualizacion, "0.2.0"), guion);
        escribir_todo(
            actualizacion / "pendiente.json",
            actualizador::pruebas::manifiesto_firmado("0.2.0", actualizador::sha256_en_hex(guion)));
        if (!intentos.empty()) {
            escribir_todo(actualizacion / "intentos.txt", std::string(intentos));
        }
        fs::create_directories(raiz / "programa");
        escribir_todo(raiz / "programa" / "uninstall.exe", "MZ");
    }

    // What the child saw: "codigo=N" when the loop ended, then what the set-up had made.
    std::string arrancar(std::vector<std::string> argumentos) {
        // Each start runs in a fresh child, so the per-process data folder and log are set from
        // this test's root. The child reports through visto.txt.
        pid_t hijo = ::fork();
        if (hijo == 0) {
            ::setenv("LOCALAPPDATA", (raiz / "local").c_str(), 1);
            impresora::fijar_reloj_de_registro(impresora::pruebas::hora_fija_del_registro);
            PiezasDelArranque piezas{
                .argumentos = std::move(argumentos),
                .ruta_del_ejecutable = [this]() -> std::expected<fs::path, std::string> {
                    return raiz / "programa" / "vorbel-caja";
                },
                .fabrica = pruebas::fabrica_de_prueba(),
                .vigilar = [](std::shared_ptr<impresora::Impresion>,
                              std::shared_ptr<impresora::Cambios>) {},
            };
            marco::doble::Entorno entorno;
            entorno.carpeta_local_de_datos = raiz / "navegador" / "app.vorbel.caja";
            auto despacho = std::make_shared<Despacho>(pruebas::fabrica_de_prueba());
            std::string visto;
            {
                pruebas::AplicacionDePrueba prueba(
                    std::move(entorno), constructor_de_la_caja(despacho, std::move(piezas)));
                // The dispatcher is linked to the application only after it has been built.
                despacho->enlazar(prueba.compartida());
                // The code is written only if the application left during start-up. A missing exit
                // code shows as -1.
                if (prueba.salio_en_el_arranque()) {
                    visto = "codigo=" + std::to_string(prueba.esperar_salida().value_or(-1)) + " ";
                }
                // What the set-up made before it ended (states from step 12 on, window, tray).
                auto& doble = prueba.doble();
                visto += std::string("estados=") +
                         (doble.estado<DatosActualizacion>() ? "si" : "no") +
                         " ventana=" + (doble.ventana_doble(ETIQUETA_CAJA) ? "si" : "no") +
                         " bandeja=" + (doble.bandeja_doble(ID_BANDEJA) ? "si" : "no");
            }
            std::ofstream(raiz / "visto.txt") << visto;
            // std::_Exit skips static destructors and atexit handlers in the forked copy of the
            // test process. Exit status 0 tells the parent the child got this far.
            std::_Exit(0);
        }
        int estado = 0;
        ::waitpid(hijo, &estado, 0);
        // A crash or any other status fails here, but visto.txt is still read.
        EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
        return leer_todo(raiz / "visto.txt");
    }

    std::string registro() const { return leer_todo(carpeta / "registro.log"); }
    // Prepends the prefix that every log line has under the fixed test clock.
    static std::string linea(std::string_view texto) {
        return std::string(impresora::pruebas::RegistroDePrueba::PREFIJO) + std::string(texto) +
               "\n";
    }
};

TEST_F(ArranqueConPendiente, SinIntentosArrancaElInstaladorAntesDeLaVentana) {
    // With no attempts file, this is the first try at installing this version.
    dejar_pendiente("");
    // The start ends with code 0 before any state, window or tray is made.
    EXPECT_EQ(arrancar({"vorbel-caja", "--escondida"}),
              "codigo=0 estados=no ventana=no bandeja=no");
    // The attempts file now holds the version and the try count, "0.2.0 1".
    EXPECT_EQ(leer_todo(actualizacion / "intentos.txt"), "0.2.0 1");
    const std::string log = registro();
    EXPECT_TRUE(log.ends_with(
        linea("INFO La version 0.2.0 quedo lista la vez pasada; se instala antes de abrir") +
        linea("INFO Instalando ya la version 0.2.0 (intento 1)") +
        linea("INFO Instalador de Vorbel Caja iniciado; la aplicacion se cierra")))
        << log;
    // The installer ran once, with the update folder as the first field and silent update flags.
    // The shell's arguments, minus the program name, follow /ARGS.
    auto arranques = actualizador::pruebas::esperar_arranques(registro_del_instalador, 1);
    ASSERT_EQ(arranques.size(), 1u);
    EXPECT_EQ(arranques[0],
              (actualizador::pruebas::Arranque{actualizacion.string(),
                                               {"/S", "/UPDATE", "/R", "/ARGS", "--escondida"}}));
}

TEST_F(ArranqueConPendiente, UnaVersionQueYaFalloDejaAbrirLaCaja) {
    // "0.2.0 2" marks this version as already tried twice. The log then says it failed, so the
    // shell opens as usual, the count stays at 2 and the installer is never started.
    dejar_pendiente("0.2.0 2");
    EXPECT_EQ(arrancar({"vorbel-caja"}), "estados=si ventana=si bandeja=si");
    EXPECT_EQ(leer_todo(actualizacion / "intentos.txt"), "0.2.0 2");
    EXPECT_NE(
        registro().find(linea("INFO La version 0.2.0 ya fallo al instalarse; se abre la que hay")),
        std::string::npos);
    EXPECT_TRUE(actualizador::pruebas::arranques_registrados(registro_del_instalador).empty());
}

}  // namespace
}  // namespace caja
