/*
 * Checks the pure helpers and the file-backed store behind equipo records: how a URL maps to an
 * origin and to an IndexedDB folder name, which device identifiers are accepted, and how the
 * record map is written to and read from JSON text. It then drives leer_equipos, recordar_equipo,
 * marcar_para_apartar, olvidar_equipo and guardar_equipos against equipo.json inside a folder, and
 * medir_carpeta against folder trees. The Registros and Medidas fixtures give each test its own
 * temporary folder, so no test sees another's files.
 */
#include "caja/src/equipo/equipo.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>

#include "comun/tests/carpeta_temporal.hpp"

namespace caja::equipo {

namespace {

using comun::pruebas::CarpetaTemporal;
using comun::pruebas::escribir_todo;
using comun::pruebas::leer_todo;

// Two well-formed identifiers, the second in upper case, so a test can tell recording the same id
// again from replacing it.
constexpr std::string_view ID = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::string_view OTRO_ID = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";

// Throws on a parse error so a mistyped literal fails the test at once instead of yielding an
// empty value.
comun::Url url(std::string_view texto) {
    auto analizada = comun::Url::analizar(texto);
    if (!analizada) {
        throw std::runtime_error(analizada.error());
    }
    return *analizada;
}

TEST(Equipo, OrigenYNombreDeLaBaseDeUnaDireccion) {
    struct Caso {
        std::string_view direccion;
        std::string_view origen;
        std::string_view nombre;
    };
    for (const Caso& caso : {
             Caso{"https://pos.example.com", "https://pos.example.com",
                  "https_pos.example.com_0.indexeddb.leveldb"},
             Caso{"https://pos.example.com:443/caja?x=1#y", "https://pos.example.com",
                  "https_pos.example.com_0.indexeddb.leveldb"},
             Caso{"https://POS.Example.COM:8443/", "https://pos.example.com:8443",
                  "https_pos.example.com_8443.indexeddb.leveldb"},
             Caso{"http://127.0.0.1:80/", "http://127.0.0.1", "http_127.0.0.1_0.indexeddb.leveldb"},
             Caso{"http://127.0.0.1:8080/", "http://127.0.0.1:8080",
                  "http_127.0.0.1_8080.indexeddb.leveldb"},
             Caso{"http://[::1]:9000/", "http://[::1]:9000",
                  "http_[%3A%3A1]_9000.indexeddb.leveldb"},
             Caso{"https://[0:0::1]/", "https://[::1]", "https_[%3A%3A1]_0.indexeddb.leveldb"},
             Caso{"https://caña.example/", "https://xn--caa-8ma.example",
                  "https_xn--caa-8ma.example_0.indexeddb.leveldb"},
             Caso{"https://bücher.example:444", "https://xn--bcher-kva.example:444",
                  "https_xn--bcher-kva.example_444.indexeddb.leveldb"},
             Caso{"file:///tmp/x", "file://", "file__0.indexeddb.leveldb"},
             // Opaque hosts keep bytes a file name cannot hold; the browser escapes them.
             Caso{"vorbel://a*b\"c/", "vorbel://a*b\"c", "vorbel_a%2Ab%22c_0.indexeddb.leveldb"},
         }) {
        // Tags any failure with the address under test, since the loop body alone would not say
        // which case broke.
        SCOPED_TRACE(caso.direccion);
        EXPECT_EQ(origen_de_url(url(caso.direccion)), caso.origen);
        EXPECT_EQ(nombre_indexeddb(url(caso.direccion)), caso.nombre);
    }
}

// An accepted identifier comes back unchanged, case kept, in the 8-4-4-4-12 hex layout; braces,
// missing or shifted hyphens, a non-hex letter, an extra character, a leading blank or a
// multi-byte character all give nullopt, as does a missing value.
TEST(Equipo, FormaDelIdentificadorDeEquipo) {
    for (std::string_view bueno :
         {ID, OTRO_ID, std::string_view("aBcDeF01-2345-6789-abcd-EF0123456789"),
          std::string_view("00000000-0000-0000-0000-000000000000")}) {
        EXPECT_EQ(id_equipo_valido(bueno), std::string(bueno)) << bueno;
    }
    for (std::string_view malo : {
             std::string_view(""),
             std::string_view("{0f8fad5b-d9cb-469f-a165-70867728950e}"),
             std::string_view("0f8fad5bd9cb469fa16570867728950e"),
             std::string_view("0f8fad5b-d9cb-469f-a165-70867728950e-"),
             std::string_view("-0f8fad5b-d9cb-469f-a165-70867728950e"),
             std::string_view("0f8fad5b-d9cb-469f-a165-70867728950g"),
             std::string_view("0f8fad5b-d9cb-469f-a16-570867728950e"),
             std::string_view("0f8fad5b-d9cb-469f-a165-70867728950e0"),
             std::string_view("0f8fad5b-d9cb-469f-a165-7086772895-e"),
             std::string_view(" 0f8fad5b-d9cb-469f-a165-70867728950e"),
             std::string_view("0f8fad5b-d9cb-469f-a165-70867728950\0", 36),
             std::string_view("0f8fad5b-d9cb-469f-a165-70867728950\xc3\xa9"),
             std::string_view("0f8fad5b-d9cb-469f-a165-70867728950e-0000"),
         }) {
        EXPECT_EQ(id_equipo_valido(malo), std::nullopt) << malo;
    }
    EXPECT_EQ(id_equipo_valido(std::nullopt), std::nullopt);
}

TEST(Equipo, ElArchivoSeEscribeConSangriaOrdenFijoYSinFinDeLinea) {
    EXPECT_EQ(texto_de_equipos({}), "{}");
    Equipos equipos{
        {"https://b.example", Equipo{.id = "b", .recordado_en = "2026-01-02T03:04:05Z"}},
        {"https://a.example:8080",
         Equipo{.id = "a\"\\", .recordado_en = "x", .apartar = true, .no_se_pudo_apartar = true}},
        {"https://a.example", Equipo{.id = "ñ", .recordado_en = "y", .no_se_pudo_apartar = true}},
    };
    EXPECT_EQ(texto_de_equipos(equipos),
              "{\n"
              "  \"https://a.example\": {\n"
              "    \"id\": \"ñ\",\n"
              "    \"recordadoEn\": \"y\",\n"
              "    \"noSePudoApartar\": true\n"
              "  },\n"
              "  \"https://a.example:8080\": {\n"
              "    \"id\": \"a\\\"\\\\\",\n"
              "    \"recordadoEn\": \"x\",\n"
              "    \"apartar\": true,\n"
              "    \"noSePudoApartar\": true\n"
              "  },\n"
              "  \"https://b.example\": {\n"
              "    \"id\": \"b\",\n"
              "    \"recordadoEn\": \"2026-01-02T03:04:05Z\"\n"
              "  }\n"
              "}");
    // Parsing the written text gives back an equal map, so the format survives a round trip.
    EXPECT_EQ(equipos_de_texto(texto_de_equipos(equipos)), equipos);
}

// One defect anywhere rejects the whole file, even when other records are sound: an array at the
// top, a byte-order mark, trailing text or a second object, a missing or mistyped member, a null
// flag, a null record, a trailing comma, an unclosed object, empty text or "null". A key repeated
// inside one record is rejected, unlike a repeated origin at the top level, and invalid UTF-8
// fails even inside an unknown member.
TEST(Equipo, UnArchivoConCualquierFalloNoDaNingunRegistro) {
    // Control case: the same shape without a defect parses, so each rejection below comes from its
    // one flaw.
    const std::string bueno = R"({"https://a": {"id": "x", "recordadoEn": "y"}})";
    ASSERT_TRUE(equipos_de_texto(bueno));
    for (
        std::string_view malo : {
            std::string_view(R"([{"id": "x", "recordadoEn": "y"}])"),
            std::string_view("\xEF\xBB\xBF{}"),
            std::string_view(R"({"https://a": {"id": "x", "recordadoEn": "y"}} x)"),
            std::string_view(R"({"https://a": {"id": "x", "recordadoEn": "y"}}{})"),
            std::string_view(
                R"({"https://a": {"recordadoEn": "y"}, "https://b": {"id": "x", "recordadoEn": "y"}})"),
            std::string_view(R"({"https://a": {"id": "x"}})"),
            std::string_view(R"({"https://a": {"id": 5, "recordadoEn": "y"}})"),
            std::string_view(R"({"https://a": {"id": "x", "recordadoEn": "y", "apartar": null}})"),
            std::string_view(R"({"https://a": {"id": "x", "recordadoEn": "y", "apartar": 1}})"),
            std::string_view(R"({"https://a": {"id": "x", "id": "z", "recordadoEn": "y"}})"),
            std::string_view(R"({"https://a": {"id": "x", "recordadoEn": "y", "otro": "\xff"}})"),
            std::string_view(R"({"https://a": {"id": "x\xc3", "recordadoEn": "y"}})"),
            std::string_view(R"({"https://a": null})"),
            std::string_view(R"({"https://a": {"id": "x", "recordadoEn": "y"},})"),
            std::string_view(R"({"https://a": {"id": "x", "recordadoEn": "y"})"),
            std::string_view(""),
            std::string_view("null"),
        }) {
        EXPECT_EQ(equipos_de_texto(malo), std::nullopt) << malo;
    }
}

TEST(Equipo, LecturaTolerante) {
    // Unknown members are dropped, a repeated origin keeps its last record, and blanks, tabs and
    // line ends may follow the object.
    auto equipos = equipos_de_texto(
        "{\"https://a\": {\"otro\": [1, {\"z\": null}], \"id\": \"x\", \"recordadoEn\": \"y\", "
        "\"apartar\": false},\n \"https://a\": {\"id\": \"z\", \"recordadoEn\": \"w\", "
        "\"noSePudoApartar\": true}}\r\n\t ");
    ASSERT_TRUE(equipos);
    EXPECT_EQ(*equipos,
              (Equipos{{"https://a",
                        Equipo{.id = "z", .recordado_en = "w", .no_se_pudo_apartar = true}}}));
}

// Gives each test its own temporary folder; archivo() is the store file directly inside it, sub()
// a nested path that does not exist yet.
class Registros : public ::testing::Test {
  protected:
    std::filesystem::path archivo() const { return carpeta_ / "equipo.json"; }
    std::filesystem::path sub() const { return carpeta_ / "a" / "b"; }
    CarpetaTemporal carpeta_;
};

// With no file, reading gives an empty map and forgetting succeeds, while marking fails with a
// message; neither call creates the file.
TEST_F(Registros, SinArchivo) {
    EXPECT_TRUE(leer_equipos(carpeta_.ruta()).empty());
    EXPECT_TRUE(olvidar_equipo(carpeta_.ruta(), "https://a"));
    EXPECT_FALSE(std::filesystem::exists(archivo()));
    EXPECT_EQ(marcar_para_apartar(carpeta_.ruta(), "https://a"),
              std::unexpected(std::string("No hay equipo recordado")));
    EXPECT_FALSE(std::filesystem::exists(archivo()));

    // recordar_equipo creates the missing folders a and b first, then writes one record stamped to
    // the second.
    ASSERT_TRUE(recordar_equipo(sub(), "https://a", std::string(ID)));
    const std::string texto = leer_todo(sub() / "equipo.json");
    std::smatch partes;
    ASSERT_TRUE(std::regex_match(
        texto, partes,
        std::regex(
            "\\{\n  \"https://a\": \\{\n    \"id\": \"0f8fad5b-d9cb-469f-a165-70867728950e\",\n"
            "    \"recordadoEn\": \"(\\d{4})-(\\d\\d)-(\\d\\d)T(\\d\\d):(\\d\\d):(\\d\\d)Z\"\n"
            "  \\}\n\\}")))
        << texto;
    // The date is now, in UTC.
    std::tm partes_tm{.tm_sec = std::stoi(partes[6]),
                      .tm_min = std::stoi(partes[5]),
                      .tm_hour = std::stoi(partes[4]),
                      .tm_mday = std::stoi(partes[3]),
                      .tm_mon = std::stoi(partes[2]) - 1,
                      .tm_year = std::stoi(partes[1]) - 1900};
    // timegm reads the fields as UTC, to match the "Z" suffix; mktime would apply the local zone
    // and skew the comparison.
    const auto escrito = std::chrono::system_clock::from_time_t(timegm(&partes_tm));
    // Five seconds leaves room for the test's own run time between writing and reading.
    EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - escrito),
              std::chrono::seconds(5));
    // Only equipo.json is left, so the save leaves no temporary file behind.
    std::vector<std::filesystem::path> archivos;
    for (const auto& entrada : std::filesystem::directory_iterator(sub())) {
        archivos.push_back(entrada.path().filename());
    }
    EXPECT_THAT(archivos, ::testing::ElementsAre("equipo.json"));
}

TEST_F(Registros, CicloDeUnRegistro) {
    const std::filesystem::path carpeta = carpeta_.ruta();
    escribir_todo(
        archivo(),
        R"({"https://a": {"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "recordadoEn": "antes", "noSePudoApartar": true, "extra": 1},
                      "https://a:8080": {"id": "x", "recordadoEn": "y"}})");
    // The same identifier again writes nothing at all.
    const auto antes = std::filesystem::last_write_time(archivo());
    // The time is pushed back an hour so that an unchanged time afterwards proves no rewrite,
    // whatever the clock's resolution.
    std::filesystem::last_write_time(archivo(), antes - std::chrono::hours(1));
    ASSERT_TRUE(recordar_equipo(carpeta, "https://a", std::string(ID)));
    EXPECT_EQ(std::filesystem::last_write_time(archivo()), antes - std::chrono::hours(1));

    // Marking rewrites the whole file: the unknown "extra" member and the noSePudoApartar flag are
    // gone and apartar is set, while the other origin keeps its record.
    ASSERT_TRUE(marcar_para_apartar(carpeta, "https://a"));
    EXPECT_EQ(leer_todo(archivo()),
              "{\n"
              "  \"https://a\": {\n"
              "    \"id\": \"0f8fad5b-d9cb-469f-a165-70867728950e\",\n"
              "    \"recordadoEn\": \"antes\",\n"
              "    \"apartar\": true\n"
              "  },\n"
              "  \"https://a:8080\": {\n"
              "    \"id\": \"x\",\n"
              "    \"recordadoEn\": \"y\"\n"
              "  }\n"
              "}");

    // Another identifier replaces the record, flags and all.
    ASSERT_TRUE(recordar_equipo(carpeta, "https://a", std::string(OTRO_ID)));
    // at() throws if the origin is missing, which fails the test.
    Equipo nuevo = leer_equipos(carpeta).at("https://a");
    EXPECT_EQ(nuevo.id, OTRO_ID);
    // The replacement gets a fresh timestamp instead of keeping "antes".
    EXPECT_NE(nuevo.recordado_en, "antes");
    EXPECT_FALSE(nuevo.apartar);

    ASSERT_TRUE(olvidar_equipo(carpeta, "https://a"));
    EXPECT_EQ(leer_equipos(carpeta),
              (Equipos{{"https://a:8080", Equipo{.id = "x", .recordado_en = "y"}}}));
    // Forgetting the last origin leaves "{}" in the file rather than deleting it.
    ASSERT_TRUE(olvidar_equipo(carpeta, "https://a:8080"));
    EXPECT_EQ(leer_todo(archivo()), "{}");
}

TEST_F(Registros, UnArchivoInvalidoSeReemplazaEnElSiguienteGuardado) {
    escribir_todo(archivo(), R"({"https://b": {"id": "x", "recordadoEn": "y", "apartar": null}})");
    EXPECT_TRUE(leer_equipos(carpeta_.ruta()).empty());
    ASSERT_TRUE(recordar_equipo(carpeta_.ruta(), "https://a", std::string(ID)));
    EXPECT_EQ(leer_equipos(carpeta_.ruta()).size(), 1u);
    EXPECT_TRUE(leer_equipos(carpeta_.ruta()).contains("https://a"));
}

TEST_F(Registros, UnGuardadoQueFallaDejaElArchivoAnterior) {
    ASSERT_TRUE(recordar_equipo(carpeta_.ruta(), "https://a", std::string(ID)));
    const std::string antes = leer_todo(archivo());
    // A folder where the file should be renamed to: the rename fails and its temporary goes.
    std::filesystem::path otra = carpeta_ / "otra";
    // A non-empty folder named equipo.json cannot be replaced by a file, so the final rename in
    // guardar_equipos fails.
    std::filesystem::create_directories(otra / "equipo.json" / "dentro");
    auto guardado = guardar_equipos(otra, {});
    ASSERT_FALSE(guardado);
    EXPECT_THAT(guardado.error(), ::testing::HasSubstr("(os error"));
    // Only the blocking folder is left in otra.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(otra),
                            std::filesystem::directory_iterator()),
              1);
    // A file where the folder should be.
    escribir_todo(carpeta_ / "archivo", "x");
    // No folder can be made under a regular file, so both calls fail, and the first store file
    // keeps its earlier text.
    EXPECT_FALSE(recordar_equipo(carpeta_ / "archivo", "https://a", std::string(ID)));
    EXPECT_FALSE(guardar_equipos(carpeta_ / "archivo" / "b", {}));
    EXPECT_EQ(leer_todo(archivo()), antes);
}

// The name holds the process id and 19 digits, which is what quitar_temporales_abandonados reads
// to judge whether the writer still runs.
TEST(Equipo, NombreDelTemporal) {
    EXPECT_THAT(
        nombre_temporal_de_equipos(),
        ::testing::MatchesRegex("equipo-" + std::to_string(::getpid()) + "-[0-9]{19}\\.tmp"));
}

// archivo writes a file of the given number of 'x' bytes, creating its parent folders, and sets
// its time only when one is passed.
class Medidas : public ::testing::Test {
  protected:
    void archivo(const std::filesystem::path& ruta, std::size_t bytes,
                 std::optional<std::chrono::system_clock::time_point> hora = std::nullopt) {
        std::filesystem::create_directories(ruta.parent_path());
        escribir_todo(ruta, std::string(bytes, 'x'));
        if (hora) {
            // last_write_time takes a filesystem clock time, so the system time is converted
            // first.
            std::filesystem::last_write_time(ruta, std::chrono::file_clock::from_sys(*hora));
        }
    }
    CarpetaTemporal carpeta_;
};

TEST_F(Medidas, CuentaSoloLosArchivosDeLaCarpeta) {
    using std::chrono::seconds;
    using std::chrono::system_clock;
    // Times in seconds from the Unix epoch; antes_de_1970 is one day before it.
    const system_clock::time_point t1(seconds(1'700'000'000));
    const system_clock::time_point t2(seconds(1'800'000'000));
    const system_clock::time_point antes_de_1970(seconds(-86400));
    const auto d = carpeta_ / "d";

    // A missing path gives the default measure, with existe false.
    EXPECT_EQ(medir_carpeta(carpeta_ / "no-existe"), MedidaDeCarpeta{});
    std::filesystem::create_directories(d);
    EXPECT_EQ(medir_carpeta(d), MedidaDeCarpeta{.existe = true});

    // The 1000-byte file inside sub is not counted, since only files directly in the folder are;
    // modificada_en is the time of "diez", not the later time of "grande".
    archivo(d / "sub" / "grande", 1000, t2);
    archivo(d / "diez", 10, t1);
    EXPECT_EQ(medir_carpeta(d),
              (MedidaDeCarpeta{
                  .existe = true, .archivos = 1, .bytes = 10, .modificada_en = 1'700'000'000}));

    // Neither link adds to the count; "viejo" adds its 5 bytes (10 + 5 = 15), but its pre-1970
    // time leaves modificada_en at t1.
    archivo(d / "viejo", 5, antes_de_1970);
    std::filesystem::create_symlink(d / "sub" / "grande", d / "enlace");
    std::filesystem::create_directory_symlink(d / "sub", d / "enlace-a-carpeta");
    EXPECT_EQ(medir_carpeta(d),
              (MedidaDeCarpeta{
                  .existe = true, .archivos = 2, .bytes = 15, .modificada_en = 1'700'000'000}));

    // Only files before 1970: no time at all.
    const auto e = carpeta_ / "e";
    // e holds only "viejo", so the file counts but modificada_en stays unset.
    archivo(e / "viejo", 3, antes_de_1970);
    EXPECT_EQ(medir_carpeta(e), (MedidaDeCarpeta{.existe = true, .archivos = 1, .bytes = 3}));

    // A file is no folder; a link to a folder is measured as the folder.
    EXPECT_EQ(medir_carpeta(d / "diez"), MedidaDeCarpeta{});
    // Through the link only "grande" lies directly in the folder: one file, 1000 bytes, time t2.
    EXPECT_EQ(medir_carpeta(d / "enlace-a-carpeta"),
              (MedidaDeCarpeta{
                  .existe = true, .archivos = 1, .bytes = 1000, .modificada_en = 1'800'000'000}));
}

}  // namespace

}  // namespace caja::equipo
