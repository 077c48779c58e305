/*
 * Checks the log module: the exact form of one line, appending whole lines to the installed file,
 * dropping lines when no file is installed, the system clock, many writers at once and the panic
 * hook. The Registro fixture fixes the log clock and installs a log file in a fresh folder before
 * each test. Afterwards it uninstalls the file and restores the system clock, so the module's
 * global state does not reach the next test.
 */
#include "impresora/src/registro.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/registro_interno.hpp"

namespace {

using comun::pruebas::CarpetaTemporal;
using comun::pruebas::leer_todo;
using impresora::HoraLocal;

// The fixed time every line written under the fixture shows.
HoraLocal dos_de_enero() {
    return {.anio = 2025, .mes = 1, .dia = 2, .hora = 3, .minuto = 4, .segundo = 5};
}

// A log file in a fresh folder, installed with the clock fixed at 2025-01-02 03:04:05; the sink
// and the clock go back to their process-start state afterwards.
class Registro : public ::testing::Test {
  protected:
    void SetUp() override {
        impresora::fijar_reloj_de_registro(dos_de_enero);
        instalar();
    }
    void TearDown() override {
        impresora::instalar_archivo_de_registro(std::nullopt);
        impresora::fijar_reloj_de_registro(nullptr);
    }
    void instalar() {
        auto archivo = impresora::ArchivoDeRegistro::abrir_para_anexar(ruta());
        // The error carried in the result explains why the file could not be opened.
        ASSERT_TRUE(archivo.has_value()) << archivo.error();
        impresora::instalar_archivo_de_registro(std::move(*archivo));
    }
    std::filesystem::path ruta() const { return carpeta_ / "registro.log"; }
    std::string contenido() const { return leer_todo(ruta()); }

    CarpetaTemporal carpeta_;
};

TEST(LineaDeRegistro, FormaExacta) {
    struct Caso {
        HoraLocal hora;
        std::string_view nivel;
        std::string mensaje;
        std::string linea;
    };
    // Each \r and \n becomes a space, so "a\r\nb" gives two spaces and a trailing newline a
    // trailing space. Tabs, quotes, backslashes and accented letters pass unchanged. An empty
    // message still keeps the space after the level, and the year is padded to four digits, 987
    // becoming 0987.
    const Caso casos[] = {
        {dos_de_enero(), "ERROR", "x", "[2025-01-02 03:04:05] ERROR x\n"},
        {dos_de_enero(), "INFO", "", "[2025-01-02 03:04:05] INFO \n"},
        {dos_de_enero(), "INFO", "a\r\nb", "[2025-01-02 03:04:05] INFO a  b\n"},
        {dos_de_enero(), "INFO", "fin\n", "[2025-01-02 03:04:05] INFO fin \n"},
        {dos_de_enero(), "INFO", "\r", "[2025-01-02 03:04:05] INFO  \n"},
        {dos_de_enero(), "INFO", "Impresión\tañadida \"ok\" \\",
         "[2025-01-02 03:04:05] INFO Impresión\tañadida \"ok\" \\\n"},
        {{.anio = 987, .mes = 12, .dia = 31, .hora = 23, .minuto = 59, .segundo = 0},
         "INFO",
         "y",
         "[0987-12-31 23:59:00] INFO y\n"},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(impresora::linea_de_registro(caso.hora, caso.nivel, caso.mensaje), caso.linea);
    }
}

TEST_F(Registro, CadaLlamadaAgregaUnaLineaEntera) {
    impresora::registrar_linea(impresora::NIVEL_INFO, "arranque");
    impresora::registrar_linea(impresora::NIVEL_ERROR, "a\r\nb");
    impresora::registrar_linea(impresora::NIVEL_INFO, "");
    EXPECT_EQ(contenido(),
              "[2025-01-02 03:04:05] INFO arranque\n"
              "[2025-01-02 03:04:05] ERROR a  b\n"
              "[2025-01-02 03:04:05] INFO \n");
}

TEST_F(Registro, AnexaAUnArchivoQueYaTeniaLineas) {
    impresora::registrar_linea(impresora::NIVEL_INFO, "uno");
    instalar();  // a second install of the same path appends, and closes the first file
    impresora::registrar_linea(impresora::NIVEL_INFO, "dos");
    EXPECT_EQ(contenido(),
              "[2025-01-02 03:04:05] INFO uno\n"
              "[2025-01-02 03:04:05] INFO dos\n");
}

TEST_F(Registro, SinArchivoLasLineasSePierden) {
    impresora::instalar_archivo_de_registro(std::nullopt);
    impresora::registrar_linea(impresora::NIVEL_INFO, "perdida");
    // With no file installed the line goes nowhere, so the file installed in SetUp stays empty.
    EXPECT_EQ(contenido(), "");
}

TEST_F(Registro, ConElRelojDelSistemaLaHoraEsLaLocal) {
    impresora::fijar_reloj_de_registro(nullptr);
    // Reading the system clock before and after brackets the write: if the second changes in
    // between, the line matches one of the two.
    HoraLocal antes = impresora::detalle::hora_local_del_sistema();
    impresora::registrar_linea(impresora::NIVEL_INFO, "ahora");
    HoraLocal despues = impresora::detalle::hora_local_del_sistema();
    std::string linea = contenido();
    EXPECT_TRUE(linea == impresora::linea_de_registro(antes, "INFO", "ahora") ||
                linea == impresora::linea_de_registro(despues, "INFO", "ahora"))
        << linea;
    EXPECT_TRUE(
        std::regex_match(linea, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] INFO ahora\n)")));
}

TEST_F(Registro, LineasDeMuchosHilosNuncaSeMezclan) {
    constexpr int HILOS = 8;
    constexpr int LINEAS = 400;
    const std::string relleno(300, 'z');
    {
        // The jthreads join when the block ends, so every write has finished before the file is
        // read.
        std::vector<std::jthread> hilos;
        for (int h = 0; h < HILOS; ++h) {
            hilos.emplace_back([&, h] {
                for (int i = 0; i < LINEAS; ++i) {
                    impresora::registrar_linea(impresora::NIVEL_INFO,
                                               std::to_string(h) + " " + relleno);
                }
            });
        }
    }
    std::map<std::string, int> cuentas;
    std::istringstream lineas(contenido());
    for (std::string linea; std::getline(lineas, linea);) {
        ++cuentas[linea];
    }
    // 300 characters of padding make each line long enough that lines could interleave; exactly
    // eight distinct lines, each seen 400 times, show none was split or mixed.
    ASSERT_EQ(cuentas.size(), static_cast<std::size_t>(HILOS));
    for (int h = 0; h < HILOS; ++h) {
        EXPECT_EQ(cuentas["[2025-01-02 03:04:05] INFO " + std::to_string(h) + " " + relleno],
                  LINEAS);
    }
}

TEST_F(Registro, ElGanchoDePanicoRegistraYLlamaAlAnterior) {
    std::vector<comun::InformacionDePanico> vistas;
    auto gancho = impresora::gancho_de_panico(
        [&](const comun::InformacionDePanico& informacion) { vistas.push_back(informacion); });

    // The first case has a newline in its text and the second has no text, so the lines show both
    // the replacement by a space and the form without ": text".
    gancho({.archivo = "src/x.cpp", .linea = 12, .columna = 7, .texto = "se rompio\nalgo"});
    gancho({.archivo = "src/y.cpp", .linea = 3, .columna = 9});

    EXPECT_EQ(contenido(),
              "[2025-01-02 03:04:05] ERROR Algo trono: src/x.cpp:12:7: se rompio algo\n"
              "[2025-01-02 03:04:05] ERROR Algo trono: src/y.cpp:3:9\n");
    ASSERT_EQ(vistas.size(), 2u);
    // The previous hook receives the information as given, newline included.
    EXPECT_EQ(vistas[0].texto, "se rompio\nalgo");
    EXPECT_EQ(vistas[1].archivo, "src/y.cpp");
}

TEST_F(Registro, UnPanicoDeVerdadPasaPorElGancho) {
    // The hook is process-wide, so the current one is saved and put back before the checks can
    // fail.
    comun::GanchoDePanico anterior = comun::gancho_actual();
    int llamadas_previas = 0;
    comun::instalar_gancho(impresora::gancho_de_panico(
        [&](const comun::InformacionDePanico&) { ++llamadas_previas; }));
    bool terminado = comun::ejecutar_protegido([] { comun::panico("sin papel"); });
    comun::instalar_gancho(anterior);

    // The protected run reports the panic as not finished, and the wrapped hook ran exactly once;
    // the logged location is this test file.
    EXPECT_FALSE(terminado);
    EXPECT_EQ(llamadas_previas, 1);
    EXPECT_TRUE(std::regex_match(
        contenido(),
        std::regex(
            R"(\[2025-01-02 03:04:05\] ERROR Algo trono: .*registro\.cpp:\d+:\d+: sin papel\n)")))
        << contenido();
}

}  // namespace
