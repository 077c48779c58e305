/*
 * Tests the main window and tray icon against the test doubles that CajaDePrueba sets up. The
 * tests cover the window's configuration and starting state, hiding on close and showing again
 * from the tray or a second launch, quitting from the tray, counting page loads, and the cases
 * with no window or no event loop. Each test reads the window state back through estado_ventana
 * and the double's own state. The log checks compare the fixture's RegistroDePrueba content whole,
 * so both the number and the order of lines matter.
 */
#include "caja/src/ventana_caja.hpp"

#include <gtest/gtest.h>

#include "caja/src/bandeja_caja.hpp"
#include "caja/tests/shell/caja_de_prueba.hpp"
#include "impresora/tests/registro_de_prueba.hpp"

namespace caja {

namespace {

using pruebas::CajaDePrueba;
using EstadoDoble = marco::doble::EstadoDeVentana;

constexpr std::string_view ABIERTA = "[2025-01-02 03:04:05] INFO Ventana abierta\n";
constexpr std::string_view ESCONDIDA =
    "[2025-01-02 03:04:05] INFO Ventana escondida en la bandeja\n";

// gtest builds a new fixture for each test, so each test gets its own RegistroDePrueba.
class VentanaCaja : public ::testing::Test {
  protected:
    impresora::pruebas::RegistroDePrueba registro_;
};

TEST_F(VentanaCaja, SeAbreMaximizadaSobreLaCaja) {
    CajaDePrueba caja;
    auto ventana = caja.ventana();
    ASSERT_TRUE(ventana);
    const marco::ConfiguracionDeVentana& configuracion = ventana->configuracion();
    EXPECT_EQ(configuracion.etiqueta, "caja");
    EXPECT_EQ(configuracion.url, pruebas::en_la_caja("/"));
    EXPECT_EQ(configuracion.titulo, "Vorbel Caja");
    EXPECT_EQ(configuracion.tamano_interior.ancho, 1280);
    EXPECT_EQ(configuracion.tamano_interior.alto, 800);
    ASSERT_TRUE(configuracion.tamano_minimo);
    EXPECT_EQ(configuracion.tamano_minimo->ancho, 800);
    EXPECT_EQ(configuracion.tamano_minimo->alto, 600);
    EXPECT_TRUE(configuracion.centrada);
    EXPECT_TRUE(ventana->estado().visible);
    EXPECT_TRUE(ventana->estado().maximizada);
    // The window opens shown and maximized here, and estado_ventana gives {false, false}; the
    // hidden start below gives {true, false}, and minimizing gives {false, true}.
    EXPECT_EQ(estado_ventana(caja.aplicacion()), (EstadoVisible{false, false}));

    auto bandeja = caja.bandeja();
    ASSERT_TRUE(bandeja);
    EXPECT_EQ(bandeja->tooltip(), "Vorbel Caja");
    EXPECT_TRUE(bandeja->con_icono());
    ASSERT_EQ(bandeja->menu().size(), 2u);
    EXPECT_EQ(bandeja->menu()[0].id, "abrir-caja");
    EXPECT_EQ(bandeja->menu()[0].texto, "Abrir Vorbel Caja");
    EXPECT_EQ(bandeja->menu()[1].id, "salir");
    EXPECT_EQ(bandeja->menu()[1].texto, "Salir");
}

TEST_F(VentanaCaja, EscondidaEsperaAlClicDeLaBandeja) {
    // As the checks below show, these arguments start the window hidden and not maximized, and
    // nothing is logged until the tray click shows it.
    CajaDePrueba caja(true, true);
    auto ventana = caja.ventana();
    EXPECT_FALSE(ventana->estado().visible);
    EXPECT_FALSE(ventana->estado().maximizada);
    EXPECT_EQ(estado_ventana(caja.aplicacion()), (EstadoVisible{true, false}));
    caja.bandeja()->simular_clic(marco::ClicEnBandeja::Izquierdo);
    // The click's effect is checked only after sincronizar returns true; reading the state before
    // that could see the window as it was before the click.
    ASSERT_TRUE(caja.prueba().sincronizar());
    EstadoDoble estado = ventana->estado();
    EXPECT_TRUE(estado.visible);
    EXPECT_TRUE(estado.maximizada);
    EXPECT_TRUE(estado.enfocada);
    EXPECT_EQ(registro_.contenido(), ABIERTA);
}

TEST_F(VentanaCaja, CerrarEscondeYElAvisoDeLaBandejaSaleUnaVez) {
    CajaDePrueba caja;
    auto ventana = caja.ventana();
    // A close request is intercepted: the window is hidden but not destroyed, and the tooltip
    // changes to say the program is still in the tray.
    EXPECT_TRUE(ventana->simular_pedido_de_cierre());
    EXPECT_FALSE(ventana->estado().visible);
    EXPECT_EQ(caja.bandeja()->tooltip(), "Vorbel Caja sigue en la bandeja");

    caja.bandeja()->simular_eleccion("abrir-caja");
    ASSERT_TRUE(caja.prueba().sincronizar());
    EXPECT_TRUE(ventana->estado().visible);
    caja.bandeja()->simular_clic(marco::ClicEnBandeja::DobleIzquierdo);

    EXPECT_TRUE(ventana->simular_pedido_de_cierre());
    EXPECT_FALSE(ventana->estado().visible);
    EXPECT_FALSE(ventana->estado().destruida);
    EXPECT_EQ(caja.bandeja()->tooltip(), "Vorbel Caja sigue en la bandeja");
    // PrimerOcultamiento keeps the fact that a first hide happened; after the second close the
    // tooltip still shows the in-tray text.
    EXPECT_TRUE(caja.aplicacion().estado<PrimerOcultamiento>()->ocurrido);
    // The lines follow the actions in order: close, menu choice, double click, close. The double
    // click logs a second opening even though the window was already visible.
    EXPECT_EQ(registro_.contenido(), std::string(ESCONDIDA) + std::string(ABIERTA) +
                                         std::string(ABIERTA) + std::string(ESCONDIDA));
}

TEST_F(VentanaCaja, UnSegundoArranqueLaTraeDeVuelta) {
    CajaDePrueba caja;
    auto ventana = caja.ventana();
    ASSERT_TRUE(ventana->desmaximizar());
    ASSERT_TRUE(ventana->minimizar());
    EXPECT_EQ(estado_ventana(caja.aplicacion()), (EstadoVisible{false, true}));
    // The second launch's own --escondida flag does not keep the window hidden: the running
    // instance restores, maximizes and focuses it, and no window labelled otra appears.
    caja.prueba().doble().simular_segundo_arranque({"vorbel-caja", "--escondida"}, "/");
    ASSERT_TRUE(caja.prueba().sincronizar());
    EstadoDoble estado = ventana->estado();
    EXPECT_FALSE(estado.minimizada);
    EXPECT_TRUE(estado.maximizada);
    EXPECT_TRUE(estado.visible);
    EXPECT_TRUE(estado.enfocada);
    EXPECT_EQ(caja.prueba().doble().ventana("otra"), nullptr);
    EXPECT_EQ(registro_.contenido(), ABIERTA);
}

TEST_F(VentanaCaja, SalirDesdeLaBandejaTerminaConCero) {
    CajaDePrueba caja;
    ASSERT_TRUE(caja.ventana()->simular_pedido_de_cierre());
    // Unknown ids are ignored, and so is the visible text Salir in place of the id; sincronizar
    // shows they were handled without exiting, and only the id salir ends the program, with code
    // 0.
    caja.bandeja()->simular_eleccion("otra-cosa");
    caja.bandeja()->simular_eleccion("Salir");
    ASSERT_TRUE(caja.prueba().sincronizar());
    caja.bandeja()->simular_eleccion("salir");
    EXPECT_EQ(caja.prueba().esperar_salida(), 0);
    EXPECT_EQ(registro_.contenido(),
              std::string(ESCONDIDA) + "[2025-01-02 03:04:05] INFO Salida desde la bandeja\n");
}

TEST_F(VentanaCaja, CadaCargaQueEmpiezaCuentaYDevuelveLaBarra) {
    CajaDePrueba caja;
    auto ventana = caja.ventana();
    // estado_cargas gives a counter that rises once per load started by a navigation the window
    // accepts; a finished load does not add to it.
    auto cargas = estado_cargas(caja.aplicacion());
    // Decorations are removed first, so the check can show that starting a load puts them back.
    ASSERT_TRUE(ventana->poner_decoraciones(false));
    EXPECT_TRUE(ventana->simular_navegacion(pruebas::en_la_caja("/venta")));
    EXPECT_EQ(cargas->contador.load(), 1u);
    EXPECT_TRUE(ventana->estado().decoraciones);
    ventana->simular_carga(marco::EventoDeCarga::Terminada, pruebas::en_la_caja("/venta"));
    EXPECT_EQ(cargas->contador.load(), 1u);
    // A navigation the rules send elsewhere is no load.
    EXPECT_FALSE(ventana->simular_navegacion("https://ejemplo.example/"));
    EXPECT_EQ(cargas->contador.load(), 1u);
    // The rejected address goes to the system's opener instead, which the double records.
    EXPECT_EQ(caja.prueba().doble().direcciones_abiertas(),
              std::vector<std::string>{"https://ejemplo.example/"});
}

TEST_F(VentanaCaja, SinVentanaNadaSeAbreNiSeConsulta) {
    CajaDePrueba caja(false);
    // With no window, abrir_ventana does nothing and logs nothing.
    abrir_ventana(caja.aplicacion());
    EXPECT_EQ(estado_ventana(caja.aplicacion()), (EstadoVisible{false, false}));
    EXPECT_EQ(registro_.contenido(), "");
}

TEST_F(VentanaCaja, UnaVentanaSinBucleSeDaPorEscondida) {
    CajaDePrueba caja;
    // After the loop has exited, estado_ventana must still return, and it gives {false, false}.
    caja.prueba().doble().salir(0);
    caja.prueba().esperar_salida();
    EXPECT_EQ(estado_ventana(caja.aplicacion()), (EstadoVisible{false, false}));
}

}  // namespace

}  // namespace caja
