#include "impresora/src/simulada.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "comun/carpetas.hpp"
#include "comun/rutas.hpp"
#include "comun/tests/carpeta_temporal.hpp"

namespace {

using namespace impresora;
using comun::pruebas::CarpetaTemporal;
using comun::pruebas::leer_todo;

TEST(LimpiarTitulo, Tabla) {
    struct Caso {
        std::string titulo;
        std::string pieza;
    };
    const Caso casos[] = {
        {"¡Hola, señor!", "Hola--señor"},
        {"Cuenta mesa 4", "Cuenta-mesa-4"},
        {"Ticket", "Ticket"},
        {"", "ticket"},
        {"   ", "ticket"},
        {"¡¿--__!!", "ticket"},
        {"Ñandú ² ٣ Ⅻ", "Ñandú-²-٣-Ⅻ"},
        {"a/b\\c:d", "a-b-c-d"},
        {"../../etc", "etc"},
        {"a\tb\nc\x01", "a-b-c"},
        // 45 characters: the first 40 count.
        {"0123456789abcdefghijABCDEFGHIJ0123456789xyzuv",
         "0123456789abcdefghijABCDEFGHIJ0123456789"},
        // Characters are counted, not bytes: the blank is the 40th character.
        {std::string(39, 'x') + " fin", std::string(39, 'x')},
        // Bytes that are not UTF-8 count as one character each.
        {"a\xff\xfe"
         "b",
         "a--b"},
        {"\xe2\x82", "ticket"},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(limpiar_titulo(caso.titulo), caso.pieza) << caso.titulo;
    }
    // 41 two-byte letters: the first 40 stay whole, 80 bytes.
    std::string letras;
    for (int i = 0; i < 41; ++i) {
        letras += "é";
    }
    EXPECT_EQ(limpiar_titulo(letras), letras.substr(0, 80));
}

// A simulated printer saving into a fresh folder, at a fixed time, with its own counter.
class Simulada : public ::testing::Test {
  protected:
    ImpresoraSimulada simulada(std::filesystem::path carpeta) {
        return ImpresoraSimulada(ImpresoraSimulada::Entorno{
            .carpeta = [carpeta] { return carpeta; },
            .hora =
                [] {
                    return HoraLocal{
                        .anio = 2025, .mes = 3, .dia = 3, .hora = 14, .minuto = 5, .segundo = 9};
                },
            .trabajos = &trabajos_});
    }
    std::filesystem::path carpeta() const { return raiz_ / "datos" / "simulada"; }
    std::set<std::string> archivos() const {
        std::set<std::string> nombres;
        for (const auto& entrada : std::filesystem::directory_iterator(carpeta())) {
            nombres.insert(comun::texto_de_ruta(entrada.path().filename()));
        }
        return nombres;
    }

    CarpetaTemporal raiz_;
    std::atomic<std::uint32_t> trabajos_{0};
};

TEST_F(Simulada, GuardaElTicketYLaVistaPreviaConSusNombres) {
    const std::string ticket("\x1b@Hola\0\xff\n", 9);
    trabajos_ = 6;
    auto numero = simulada(carpeta()).guardar(ticket, "Cuenta mesa 4", "Mesa 4\nTotal 10");
    ASSERT_TRUE(numero.has_value()) << texto_del_fallo(numero.error());
    EXPECT_EQ(*numero, 7u);
    EXPECT_EQ(archivos(), (std::set<std::string>{"20250303-140509-007-Cuenta-mesa-4.bin",
                                                 "20250303-140509-007-Cuenta-mesa-4.txt"}));
    EXPECT_EQ(leer_todo(carpeta() / "20250303-140509-007-Cuenta-mesa-4.bin"), ticket);
    EXPECT_EQ(leer_todo(carpeta() / "20250303-140509-007-Cuenta-mesa-4.txt"), "Mesa 4\nTotal 10");
}

TEST_F(Simulada, UnTituloConAcentosDaElMismoNombreEnCadaSistema) {
    ASSERT_TRUE(simulada(carpeta()).guardar("x", "¡Hola, señor!", "ñ"));
    EXPECT_EQ(archivos(), (std::set<std::string>{"20250303-140509-001-Hola--señor.bin",
                                                 "20250303-140509-001-Hola--señor.txt"}));
    EXPECT_EQ(leer_todo(carpeta() / u8"20250303-140509-001-Hola--señor.txt"), "ñ");
}

TEST_F(Simulada, VistaPreviaVaciaOAusente) {
    auto sin_vista = simulada(carpeta()).guardar("a", "Ticket", std::nullopt);
    auto vacia = simulada(carpeta()).guardar("b", "Ticket", "");
    ASSERT_TRUE(sin_vista && vacia);
    EXPECT_EQ(archivos(), (std::set<std::string>{"20250303-140509-001-Ticket.bin",
                                                 "20250303-140509-002-Ticket.bin",
                                                 "20250303-140509-002-Ticket.txt"}));
    EXPECT_EQ(leer_todo(carpeta() / "20250303-140509-002-Ticket.txt"), "");
}

TEST_F(Simulada, NumerosDeTresCifrasOMasYVueltaACero) {
    struct Caso {
        std::uint32_t antes;
        std::string archivo;
    };
    const Caso casos[] = {
        {0, "20250303-140509-001-x.bin"},
        {999, "20250303-140509-1000-x.bin"},
        {4294967294u, "20250303-140509-4294967295-x.bin"},
        {4294967295u, "20250303-140509-000-x.bin"},
    };
    for (const Caso& caso : casos) {
        trabajos_ = caso.antes;
        ASSERT_TRUE(simulada(carpeta()).guardar("x", "x", std::nullopt));
        EXPECT_TRUE(std::filesystem::exists(carpeta() / caso.archivo)) << caso.archivo;
    }
}

TEST_F(Simulada, SinCarpetaNoGastaNumero) {
    std::filesystem::create_directories(carpeta().parent_path());
    comun::pruebas::escribir_todo(carpeta(), "un archivo, no una carpeta");
    auto fallo = simulada(carpeta()).guardar("x", "x", std::nullopt);
    ASSERT_FALSE(fallo.has_value());
    ASSERT_TRUE(std::holds_alternative<Fallo>(fallo.error()));
    // The folder's path, then the system's own error for its creation.
    auto error_de_la_carpeta = comun::crear_carpetas(carpeta());
    ASSERT_FALSE(error_de_la_carpeta.has_value());
    EXPECT_EQ(texto_del_fallo(fallo.error()),
              "No se pudo guardar en " + carpeta().string() + ": " + error_de_la_carpeta.error());
    EXPECT_EQ(trabajos_.load(), 0u);

    std::filesystem::remove(carpeta());
    auto numero = simulada(carpeta()).guardar("x", "x", std::nullopt);
    ASSERT_TRUE(numero.has_value());
    EXPECT_EQ(*numero, 1u);
}

TEST_F(Simulada, GuardadosALaVezTienenNumerosDistintos) {
    std::vector<std::thread> hilos;
    for (int h = 0; h < 8; ++h) {
        hilos.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                ASSERT_TRUE(simulada(carpeta()).guardar("t", "Ticket", std::nullopt));
            }
        });
    }
    for (auto& hilo : hilos) {
        hilo.join();
    }
    EXPECT_EQ(archivos().size(), 80u);
}

TEST_F(Simulada, SuRegistroEnLaLista) {
    Impresora registro = simulada(carpeta()).registro();
    EXPECT_EQ(registro, (Impresora{.nombre = "Simulada (guarda en archivo)",
                                   .predeterminada = false,
                                   .simulada = true,
                                   .driver = "Vorbel Impresora",
                                   .puerto = carpeta().string(),
                                   .estado = "lista"}));
    EXPECT_FALSE(std::filesystem::exists(carpeta())) << "listing creates nothing";
}

}  // namespace
