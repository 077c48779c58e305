#include "impresora/src/actualizador/entrega.hpp"

#include <gtest/gtest.h>

#include "comun/tests/carpeta_temporal.hpp"

namespace impresora::actualizador {
namespace {

using comun::pruebas::CarpetaTemporal;
using std::chrono::seconds;

TEST(CopiaInstalada, ElDesinstaladorVaJuntoAlEjecutable) {
    EXPECT_EQ(ruta_desinstalador(std::filesystem::path("a") / "b" / "vorbel-caja.exe"),
              std::filesystem::path("a") / "b" / "uninstall.exe");
    EXPECT_EQ(ruta_desinstalador(std::filesystem::path("a") / ""),
              std::filesystem::path("a") / "uninstall.exe");
}

TEST(CopiaInstalada, SoloUnArchivoComunCuenta) {
    CarpetaTemporal carpeta;
    const auto ejecutable = carpeta / "vorbel-caja.exe";
    EXPECT_FALSE(es_copia_instalada(ejecutable));
    std::filesystem::create_directory(carpeta / "uninstall.exe");
    EXPECT_FALSE(es_copia_instalada(ejecutable));
    std::filesystem::remove(carpeta / "uninstall.exe");
    comun::pruebas::escribir_todo(carpeta / "uninstall.exe", "MZ");
    EXPECT_TRUE(es_copia_instalada(ejecutable));
}

// A window whose state the test sets, and a clock the test moves.
struct Escena {
    EstadoDeVentana ventana;
    std::chrono::steady_clock::time_point ahora{std::chrono::hours(1000)};
    std::shared_ptr<Actividad> actividad = std::make_shared<Actividad>([this] { return ahora; });

    CajaDesocupada compuerta() {
        return CajaDesocupada{.aplicacion = {.estado_ventana = [this] { return ventana; },
                                             .quitar_bandeja = [] {},
                                             .salir = [] {}},
                              .actividad = actividad,
                              .creada = ahora,
                              .ahora = [this] { return ahora; }};
    }
};

TEST(CajaDesocupada, SinImprimirEsperaDiezMinutosDesdeElArranque) {
    Escena escena;
    escena.ventana.oculta = true;
    CajaDesocupada desocupada = escena.compuerta();
    EXPECT_FALSE(desocupada());
    escena.ahora += seconds(599);
    EXPECT_FALSE(desocupada());
    escena.ahora += seconds(1);
    EXPECT_TRUE(desocupada());
    // In sight it is never idle.
    escena.ventana.oculta = false;
    EXPECT_FALSE(desocupada());
    escena.ventana.minimizada = true;
    EXPECT_TRUE(desocupada());
}

TEST(CajaDesocupada, TrasImprimirEsperaDiezMinutosDesdeLaUltima) {
    Escena escena;
    escena.ventana.minimizada = true;
    CajaDesocupada desocupada = escena.compuerta();
    escena.ahora += seconds(3600);
    escena.actividad->empezar_impresion();
    EXPECT_FALSE(desocupada());  // a print running
    escena.actividad->terminar_impresion();
    escena.ahora += seconds(599);
    EXPECT_FALSE(desocupada());
    escena.ahora += seconds(1);
    EXPECT_TRUE(desocupada());  // ended 600 s ago
    escena.actividad->empezar_impresion();
    EXPECT_FALSE(desocupada());
    escena.actividad->terminar_impresion();
}

TEST(CajaDesocupada, UnRelojQueRetrocedeNoCuentaComoReposo) {
    Escena escena;
    escena.ventana.oculta = true;
    CajaDesocupada desocupada = escena.compuerta();
    escena.ahora -= seconds(5000);
    EXPECT_FALSE(desocupada());
}

}  // namespace
}  // namespace impresora::actualizador
