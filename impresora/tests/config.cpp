/*
 * Tests config_de_fabrica, direccion_de_actualizaciones and leer_config. The LeerConfig fixture
 * pins the log clock, installs an empty log file and writes config.json into a temporary data
 * folder. Each read is then compared with the expected Config and with the exact log text. A
 * readable file that parses logs one INFO line. A readable file that does not parse yields the
 * factory values and one ERROR line. A missing, non-regular or non-UTF-8 file yields the factory
 * values and logs nothing.
 */
#include "impresora/src/config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/registro.hpp"

namespace {

using comun::pruebas::CarpetaTemporal;
using comun::pruebas::escribir_todo;
using comun::pruebas::leer_todo;
using impresora::Config;
using impresora::config_de_fabrica;

// The fixed time gives every log line the same timestamp prefix that linea_de_error and
// linea_de_exito build.
impresora::HoraLocal dos_de_enero() {
    return {.anio = 2025, .mes = 1, .dia = 2, .hora = 3, .minuto = 4, .segundo = 5};
}

// A data folder and an installed log with the clock fixed, both gone when the test ends.
class LeerConfig : public ::testing::Test {
  protected:
    void SetUp() override {
        // The clock is set before the log is installed, so every line written in the test uses the
        // fixed time.
        impresora::fijar_reloj_de_registro(dos_de_enero);
        instalar_registro_vacio();
    }
    void TearDown() override {
        // The log is uninstalled before the clock is reset, so no line can be stamped by the real
        // clock.
        impresora::instalar_archivo_de_registro(std::nullopt);
        impresora::fijar_reloj_de_registro(nullptr);
    }

    // Uninstalls the current log before deleting its file and opening a new one, so each call
    // starts from an empty log.
    void instalar_registro_vacio() {
        impresora::instalar_archivo_de_registro(std::nullopt);
        std::filesystem::remove(registro_ / "registro.log");
        auto archivo = impresora::ArchivoDeRegistro::abrir_para_anexar(registro_ / "registro.log");
        // A fatal assertion in a void helper returns only from the helper, not from the test.
        ASSERT_TRUE(archivo.has_value()) << archivo.error();
        impresora::instalar_archivo_de_registro(std::move(*archivo));
    }

    std::filesystem::path ruta() const { return datos_ / "config.json"; }
    std::string ruta_texto() const { return ruta().string(); }
    std::string registro() const { return leer_todo(registro_ / "registro.log"); }

    // Reads config.json holding `contenido` and returns the record; the log is left to check.
    Config leer(const std::string& contenido) {
        // Overwrites config.json each time, so one fixture can run many cases in a row.
        escribir_todo(ruta(), contenido);
        return impresora::leer_config(datos_.ruta());
    }
    // The exact ERROR line: the config path, the parser's message in parentheses, and the note
    // that factory values are used.
    std::string linea_de_error(const std::string& error) const {
        return "[2025-01-02 03:04:05] ERROR " + ruta_texto() + " no se pudo leer (" + error +
               "); se usan los valores de fabrica\n";
    }
    std::string linea_de_exito() const {
        return "[2025-01-02 03:04:05] INFO Configuracion leida de " + ruta_texto() + "\n";
    }

    CarpetaTemporal datos_;
    CarpetaTemporal registro_;
};

// Factory defaults: port 17321, no origins, self-update on, the factory update address, no
// destinations.
TEST(ConfigDeFabrica, ValoresDeFabrica) {
    const Config fabrica = config_de_fabrica();
    EXPECT_EQ(fabrica.puerto, 17321);
    EXPECT_TRUE(fabrica.origenes.empty());
    EXPECT_TRUE(fabrica.actualizarSolo);
    EXPECT_EQ(fabrica.urlActualizaciones, impresora::direccion_de_actualizaciones_de_fabrica());
    EXPECT_TRUE(fabrica.destinos.empty());
}

// The scheme and host are lowercased, the default port 443 and any path, query or fragment are
// dropped, and /descargas is appended. A non-default port such as 8443 or 8080 is kept.
TEST(ConfigDeFabrica, LaDireccionDeActualizacionesSaleDelOrigenDelPuntoDeVenta) {
    using impresora::direccion_de_actualizaciones;
    EXPECT_EQ(direccion_de_actualizaciones("https://pos.example.com"),
              "https://pos.example.com/descargas");
    EXPECT_EQ(direccion_de_actualizaciones("HTTPS://Pos.Example.com:443/caja/?x=1#y"),
              "https://pos.example.com/descargas");
    EXPECT_EQ(direccion_de_actualizaciones("https://pos.example.com:8443/"),
              "https://pos.example.com:8443/descargas");
    EXPECT_EQ(direccion_de_actualizaciones("http://127.0.0.1:8080"),
              "http://127.0.0.1:8080/descargas");
}

// Three unreadable cases: no file, a directory at the config path, and bytes that are not UTF-8.
// Each one gives factory values with an empty log.
TEST_F(LeerConfig, SinArchivoLegibleValenLosDeFabricaSinRegistrarNada) {
    EXPECT_EQ(impresora::leer_config(datos_.ruta()), config_de_fabrica());

    std::filesystem::create_directory(ruta());
    EXPECT_EQ(impresora::leer_config(datos_.ruta()), config_de_fabrica());
    std::filesystem::remove(ruta());

    // An accented letter saved in a single-byte code page: not UTF-8, so not read at all.
    EXPECT_EQ(leer("{\"actualizarSolo\":false,\"urlActualizaciones\":\"https://x/Jos\xE9\"}"),
              config_de_fabrica());
    EXPECT_EQ(registro(), "");
}

// An empty origin and a repeated destination are kept as written, not filtered.
TEST_F(LeerConfig, UnArchivoCompletoSeLee) {
    const Config leida = leer(R"({
        "puerto": 8080,
        "origenes": ["https://a.example", ""],
        "actualizarSolo": false,
        "urlActualizaciones": "https://actualizaciones.example/caja",
        "destinos": ["tienda.example", "tienda.example"]
    })");
    // Positional order of Config: puerto, origenes, actualizarSolo, urlActualizaciones, destinos.
    EXPECT_EQ(leida, (Config{8080,
                             {"https://a.example", ""},
                             false,
                             "https://actualizaciones.example/caja",
                             {"tienda.example", "tienda.example"}}));
    EXPECT_EQ(registro(), linea_de_exito());
}

TEST_F(LeerConfig, LoQueSeLeeBien) {
    // Starts from factory values and applies one edit, so each case states only what differs.
    const auto con = [](auto cambio) {
        Config config = config_de_fabrica();
        cambio(config);
        return config;
    };
    struct Caso {
        std::string contenido;
        Config esperada;
    };
    const Caso casos[] = {
        {"{}", config_de_fabrica()},
        {" [ ] \r\n", config_de_fabrica()},
        {R"({"actualizarSolo":false})", con([](Config& c) { c.actualizarSolo = false; })},
        {R"({"actualizarSolo":true,"actualizarSolo":false})",
         con([](Config& c) { c.actualizarSolo = false; })},
        {R"({"puerto":65535})", con([](Config& c) { c.puerto = 65535; })},
        {R"({"puerto":0})", con([](Config& c) { c.puerto = 0; })},
        {R"({"Puerto":"x","otro":[{"a":null}],"destinos":["tienda.example"]})",
         con([](Config& c) { c.destinos = {"tienda.example"}; })},
        {R"([17321,[],false])", con([](Config& c) { c.actualizarSolo = false; })},
        {R"([1,["o"]])", con([](Config& c) {
             c.puerto = 1;
             c.origenes = {"o"};
         })},
        {R"({"urlActualizaciones":"\u00e9"})",
         con([](Config& c) { c.urlActualizaciones = "\xC3\xA9"; })},
        {"{\"x\":" + std::string(126, '[') + std::string(126, ']') + "}", config_de_fabrica()},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(leer(caso.contenido), caso.esperada) << caso.contenido;
    }
    // Each case parses, so the log holds one INFO line per case and nothing else.
    std::string lineas;
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        lineas += linea_de_exito();
    }
    EXPECT_EQ(registro(), lineas);
}

// Each rejected input yields the whole factory Config, even when earlier fields were valid. The
// 127-bracket case fails at column 132: five characters of {"x": plus the 127th bracket. A leading
// byte-order mark, -0 read as floating point and a six-element array are all rejected.
TEST_F(LeerConfig, LoQueNoSeLeeDejaLosDeFabricaYUnaLineaDeError) {
    struct Caso {
        std::string contenido;
        std::string error;
    };
    const Caso casos[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{\"puerto\":1,}", "trailing comma at line 1 column 13"},
        {"{\n  \"puerto\": 1\n  \"destinos\": []\n}", "expected `,` or `}` at line 3 column 3"},
        {"{\"x\":" + std::string(127, '[') + std::string(127, ']') + "}",
         "recursion limit exceeded at line 1 column 132"},
        {R"({"actualizarSolo":false,"puerto":70000})",
         "invalid value: integer `70000`, expected u16"},
        {R"({"urlActualizaciones":null})", "invalid type: null, expected a string"},
        {R"({"puerto":80.0})", "invalid type: floating point `80.0`, expected u16"},
        {R"({"puerto":-1})", "invalid value: integer `-1`, expected u16"},
        {R"({"puerto":-0})", "invalid type: floating point `-0.0`, expected u16"},
        {R"({"puerto":null})", "invalid type: null, expected u16"},
        {R"({"destinos":["a",1]})", "invalid type: integer `1`, expected a string"},
        {R"({"origenes":"a"})", R"(invalid type: string "a", expected a sequence)"},
        {R"({"puerto":"80","actualizarSolo":1})", "invalid type: integer `1`, expected a boolean"},
        {R"([1,[],true,"u",[],6])", "invalid length 6, expected fewer elements in array"},
        {R"([1,[],true,"u",[1],6])", "invalid type: integer `1`, expected a string"},
        {"null", "invalid type: null, expected struct Config"},
        {"5", "invalid type: integer `5`, expected struct Config"},
        {"true", "invalid type: boolean `true`, expected struct Config"},
        {R"("x\"y")", R"(invalid type: string "x\"y", expected struct Config)"},
    };
    for (const auto& caso : casos) {
        // A fresh log per case lets each case expect exactly one ERROR line.
        instalar_registro_vacio();
        EXPECT_EQ(leer(caso.contenido), config_de_fabrica()) << caso.contenido;
        EXPECT_EQ(registro(), linea_de_error(caso.error)) << caso.contenido;
    }
}

}  // namespace
