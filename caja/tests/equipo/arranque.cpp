/*
 * Tests two start-up steps. The first is waiting for an earlier browser to release the profile's
 * lockfile, driven by a fake clock. The second is setting aside the stored database folder when
 * the device record marks it for that. The wait tests check the log lines, the sleeps taken and
 * the milliseconds reported. The set-aside tests build a device record and database folders in a
 * temporary directory, then check what moved, what the record became and what was logged.
 */
#include "caja/src/equipo/arranque.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "caja/src/equipo/almacen.hpp"
#include "caja/src/estados.hpp"
#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/tests/registro_de_prueba.hpp"

namespace caja::equipo {

namespace {

using comun::pruebas::CarpetaTemporal;
using comun::pruebas::escribir_todo;
using comun::pruebas::leer_todo;
using impresora::pruebas::RegistroDePrueba;

// Builds one expected log line in the test log's format: prefix, level, a space, the message and a
// newline.
std::string linea(std::string_view nivel, std::string_view mensaje) {
    return fmt::format("{}{} {}\n", RegistroDePrueba::PREFIJO, nivel, mensaje);
}

// Minutes in no time: each sleep moves the clock by what it asked for, and a hook may act on
// the n-th sleep.
struct RelojFalso {
    // The clock starts 1000 hours past its epoch, so moving it back 10 s per sleep, as one test
    // does, never goes below the epoch.
    std::chrono::steady_clock::time_point ahora{std::chrono::hours(1000)};
    std::vector<std::chrono::nanoseconds> siestas;
    std::function<void(std::size_t)> tras_siesta = [](std::size_t) {};

    RelojDeEspera reloj() {
        return RelojDeEspera{.ahora = [this] { return ahora; },
                             .dormir =
                                 [this](std::chrono::nanoseconds pausa) {
                                     // Each sleep records the pause, advances the clock by exactly
                                     // that amount, then calls the hook with the 1-based count of
                                     // sleeps so far.
                                     siestas.push_back(pausa);
                                     ahora += pausa;
                                     tras_siesta(siestas.size());
                                 }};
    }
};

// The profile's lock as an earlier browser would hold it, from another descriptor.
class CerrojoTomado {
  public:
    // O_CREAT lets the lock be taken before the file exists. The separate open gives flock its own
    // open file, so the code under test sees the lock as held.
    explicit CerrojoTomado(const std::filesystem::path& ruta)
        : descriptor_(::open(ruta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        // LOCK_NB makes a lock already held fail at once instead of blocking the test.
        if (descriptor_ < 0 || ::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
            throw std::runtime_error("no se pudo tomar el cerrojo");
        }
    }
    ~CerrojoTomado() { soltar(); }
    void soltar() {
        // Closing the descriptor releases the flock lock. Setting it to -1 makes a second call,
        // such as the destructor's, do nothing.
        if (descriptor_ >= 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }

  private:
    int descriptor_;
};

class EsperaDelLockfile : public ::testing::Test {
  protected:
    std::filesystem::path lockfile() const { return carpeta_ / "lockfile"; }
    CarpetaTemporal carpeta_;
    RegistroDePrueba registro_;
    RelojFalso reloj_;
};

TEST_F(EsperaDelLockfile, SinNadieQueLoTengaNoEsperaNiDiceNada) {
    // A missing file and an empty unlocked one both return at once, with no sleep and no log.
    esperar_lockfile(lockfile(), reloj_.reloj());
    escribir_todo(lockfile(), "");
    esperar_lockfile(lockfile(), reloj_.reloj());
    EXPECT_EQ(registro_.contenido(), "");
    EXPECT_TRUE(reloj_.siestas.empty());
}

TEST_F(EsperaDelLockfile, SoltadoAntesDeEsperar) {
    int preguntas = 0;
    // The injected check receives the lockfile's path and answers true only on its first call; the
    // wait logs its start and a release after 0 ms without sleeping.
    esperar_lockfile(lockfile(), reloj_.reloj(), [&](const std::filesystem::path& ruta) {
        EXPECT_EQ(ruta, lockfile());
        return ++preguntas == 1;
    });
    EXPECT_EQ(registro_.contenido(),
              linea("INFO", "Esperando a que WebView2 anterior suelte su lockfile") +
                  linea("INFO", "WebView2 anterior libero el lockfile despues de 0 ms"));
    EXPECT_TRUE(reloj_.siestas.empty());
}

TEST_F(EsperaDelLockfile, SoltadoDuranteLaEspera) {
    CerrojoTomado cerrojo(lockfile());
    // On the third sleep the clock jumps an extra 1.5 ms and the lock is released. Three
    // quarter-second sleeps plus 1.5 ms is 751.5 ms, reported as 751, so elapsed time is truncated
    // to whole milliseconds.
    reloj_.tras_siesta = [&](std::size_t siestas) {
        if (siestas == 3) {
            reloj_.ahora += std::chrono::microseconds(1500);
            cerrojo.soltar();
        }
    };
    esperar_lockfile(lockfile(), reloj_.reloj());
    EXPECT_EQ(registro_.contenido(),
              linea("INFO", "Esperando a que WebView2 anterior suelte su lockfile") +
                  linea("INFO", "WebView2 anterior libero el lockfile despues de 751 ms"));
    EXPECT_EQ(reloj_.siestas.size(), 3u);
}

TEST_F(EsperaDelLockfile, TreintaSegundosComoMuchoEnSiestasDeUnCuarto) {
    CerrojoTomado cerrojo(lockfile());
    // The first sleep oversleeps by 100 ms, so 350 ms have passed after it. 118 more sleeps of 250
    // ms reach 29 850 ms, and a last sleep cut to 150 ms lands exactly on the 30 000 ms limit.
    reloj_.tras_siesta = [&](std::size_t siestas) {
        if (siestas == 1) {
            reloj_.ahora += std::chrono::milliseconds(100);  // a slow wake-up
        }
    };
    esperar_lockfile(lockfile(), reloj_.reloj());
    EXPECT_EQ(registro_.contenido(),
              linea("INFO", "Esperando a que WebView2 anterior suelte su lockfile") +
                  linea("ERROR", "Vencio la espera del lockfile de WebView2 despues de 30000 ms"));
    std::chrono::nanoseconds total{0};
    for (auto siesta : reloj_.siestas) {
        // No single sleep may exceed a quarter second.
        EXPECT_LE(siesta, std::chrono::milliseconds(250));
        total += siesta;
    }
    // The sleeps sum to 29 900 ms because the extra 100 ms was added to the clock, not slept.
    EXPECT_EQ(total, std::chrono::milliseconds(29900));
    EXPECT_EQ(reloj_.siestas.back(), std::chrono::milliseconds(150));
}

TEST_F(EsperaDelLockfile, UnRelojQueVuelveAtrasCuentaComoNada) {
    int preguntas = 0;
    // Each sleep moves the clock 250 ms forward, then 10 s back. The negative elapsed time is
    // reported as 0 ms, and every sleep stays a full 250 ms.
    reloj_.tras_siesta = [&](std::size_t) { reloj_.ahora -= std::chrono::seconds(10); };
    // The check answers true four times and false from the fifth call on.
    esperar_lockfile(lockfile(), reloj_.reloj(),
                     [&](const std::filesystem::path&) { return ++preguntas < 5; });
    EXPECT_EQ(reloj_.siestas, (std::vector<std::chrono::nanoseconds>{
                                  std::chrono::milliseconds(250), std::chrono::milliseconds(250)}));
    EXPECT_EQ(registro_.contenido(),
              linea("INFO", "Esperando a que WebView2 anterior suelte su lockfile") +
                  linea("INFO", "WebView2 anterior libero el lockfile despues de 0 ms"));
}

constexpr std::string_view ORIGEN = "https://pos.example.com";
// The folder name that carpeta_indexeddb is expected to give for url_caja, as the first test
// checks.
constexpr std::string_view BASE = "https_pos.example.com_0";

class Apartado : public ::testing::Test {
  protected:
    // url_caja names port 443 explicitly, yet a record keyed by ORIGEN without a port still
    // matches, while one keyed with port 8443 does not.
    Apartado()
        : datos_{.carpeta_webview = carpeta_ / "navegador",
                 .url_caja = *comun::Url::analizar("https://pos.example.com:443/caja")} {}

    std::filesystem::path archivo() const { return datos_.carpeta_webview / "equipo.json"; }
    std::filesystem::path base() const {
        return carpeta_indexeddb(datos_.carpeta_webview, datos_.url_caja);
    }
    std::filesystem::path datos() const { return carpeta_ / "datos"; }
    std::filesystem::path destino() const {
        // The destination is a timestamped folder under bases-guardadas, built from the fixed time
        // that apartar passes in.
        return datos() / "bases-guardadas" / (std::string("20250102-030405-") + std::string(BASE));
    }
    void guardar(std::string_view extra, std::string_view origen = ORIGEN) {
        std::filesystem::create_directories(datos_.carpeta_webview);
        // Writes a one-entry equipo.json keyed by origen. extra is spliced in as further members,
        // so it must start with a comma. Doubled braces are literal braces in fmt.
        escribir_todo(archivo(), fmt::format(R"({{"{}": {{"id": "i", "recordadoEn": "r"{}}}}})",
                                             origen, extra));
    }
    void base_con_datos(const std::filesystem::path& ruta) {
        std::filesystem::create_directories(ruta / "db1");
        // One file in a subfolder stands for database content, so a move can be checked by reading
        // it back.
        escribir_todo(ruta / "db1" / "IndexedDB.sqlite3", "datos");
    }
    void apartar() {
        apartar_base_anterior(datos_.carpeta_webview, datos_.url_caja, datos(),
                              impresora::pruebas::hora_fija_del_registro());
    }

    CarpetaTemporal carpeta_;
    RegistroDePrueba registro_;
    DatosEquipo datos_;
};

TEST_F(Apartado, LaBaseMarcadaSeMueveYElRegistroSeQuita) {
    EXPECT_EQ(base(),
              datos_.carpeta_webview / "EBWebView" / "databases" / "indexeddb" / "v1" / BASE);
    guardar(R"(, "apartar": true)");
    base_con_datos(base());
    apartar();
    EXPECT_FALSE(std::filesystem::exists(base()));
    EXPECT_EQ(leer_todo(destino() / BASE / "db1" / "IndexedDB.sqlite3"), "datos");
    // After a successful move, the origin's entry is removed, leaving an empty object, and nothing
    // is logged.
    EXPECT_EQ(leer_todo(archivo()), "{}");
    EXPECT_EQ(registro_.contenido(), "");
}

TEST_F(Apartado, SinNadaQueMoverSoloSeQuitaElRegistro) {
    // With the mark but no folder to move, the entry is still removed, noSePudoApartar included,
    // and no destination folder is created.
    guardar(R"(, "apartar": true, "noSePudoApartar": true)");
    apartar();
    EXPECT_EQ(leer_todo(archivo()), "{}");
    EXPECT_FALSE(std::filesystem::exists(datos() / "bases-guardadas"));
    EXPECT_EQ(registro_.contenido(), "");
}

TEST_F(Apartado, SinMarcaNoSeTocaNada) {
    base_con_datos(base());
    apartar();  // no equipo.json at all
    // No entry has a usable mark: it is missing, false, keyed by another port, or a string instead
    // of true.
    for (auto [extra, origen] : {std::pair<std::string_view, std::string_view>{"", ORIGEN},
                                 {R"(, "apartar": false, "noSePudoApartar": true)", ORIGEN},
                                 {R"(, "apartar": true)", "https://pos.example.com:8443"},
                                 {R"(, "apartar": "si")", ORIGEN}}) {
        guardar(extra, origen);
        const std::string antes = leer_todo(archivo());
        // The file's time is set back an hour, so the later check proves the file was not even
        // rewritten with the same content.
        const auto hora = std::filesystem::last_write_time(archivo()) - std::chrono::hours(1);
        std::filesystem::last_write_time(archivo(), hora);
        apartar();
        EXPECT_EQ(leer_todo(archivo()), antes);
        EXPECT_EQ(std::filesystem::last_write_time(archivo()), hora);
    }
    EXPECT_TRUE(std::filesystem::exists(base() / "db1"));
    // Nothing is created under the data folder either.
    EXPECT_FALSE(std::filesystem::exists(datos()));
    EXPECT_EQ(registro_.contenido(), "");
}

TEST_F(Apartado, UnFalloAMitadDeshaceLoMovidoYMarcaElRegistro) {
    guardar(R"(, "apartar": true)");
    // Two folders of one name: the second cannot land where the first already did.
    const auto primera = carpeta_ / "a" / "base";
    const auto segunda = carpeta_ / "b" / "base";
    base_con_datos(primera);
    base_con_datos(segunda);
    // Both folders share the leaf name base, so the second move collides with the first. The first
    // is moved back, the destination is left absent, and the entry gains noSePudoApartar.
    apartar_carpetas(datos_.carpeta_webview, std::string(ORIGEN), {primera, segunda}, destino());
    EXPECT_EQ(leer_todo(primera / "db1" / "IndexedDB.sqlite3"), "datos");
    EXPECT_EQ(leer_todo(segunda / "db1" / "IndexedDB.sqlite3"), "datos");
    EXPECT_FALSE(std::filesystem::exists(destino()));
    // The record is rewritten pretty-printed with a two-space indent, with the new key after the
    // existing ones.
    EXPECT_EQ(leer_todo(archivo()),
              "{\n"
              "  \"https://pos.example.com\": {\n"
              "    \"id\": \"i\",\n"
              "    \"recordadoEn\": \"r\",\n"
              "    \"noSePudoApartar\": true\n"
              "  }\n"
              "}");
    EXPECT_EQ(
        registro_.contenido(),
        linea("ERROR", "No se pudo apartar la base anterior: Directory not empty (os error 39)"));
}

TEST_F(Apartado, UnDestinoQueNoSePuedeCrear) {
    guardar(R"(, "apartar": true)");
    base_con_datos(base());
    std::filesystem::create_directories(datos());
    // A plain file where bases-guardadas should be a folder makes creating the destination fail.
    escribir_todo(datos() / "bases-guardadas", "");
    apartar();
    EXPECT_TRUE(std::filesystem::exists(base() / "db1"));
    // The base folder stays in place, and the entry keeps its id and recorded time, now marked as
    // not set aside.
    EXPECT_EQ(leer_equipos(datos_.carpeta_webview).at(std::string(ORIGEN)),
              (Equipo{.id = "i", .recordado_en = "r", .no_se_pudo_apartar = true}));
    EXPECT_EQ(registro_.contenido(),
              linea("ERROR", "No se pudo apartar la base anterior: Not a directory (os error 20)"));
}

TEST_F(Apartado, UnaCarpetaYaOcupadaQuedaComoEstaba) {
    // A destination folder left by another set-aside in the same second keeps its content.
    guardar(R"(, "apartar": true)");
    base_con_datos(base());
    std::filesystem::create_directories(destino() / BASE / "otra");
    // Moving onto a non-empty folder fails: the base stays, the other content is kept and the
    // entry is marked.
    apartar_carpetas(datos_.carpeta_webview, std::string(ORIGEN), {base()}, destino());
    EXPECT_TRUE(std::filesystem::exists(base() / "db1"));
    EXPECT_TRUE(std::filesystem::exists(destino() / BASE / "otra"));
    EXPECT_TRUE(leer_equipos(datos_.carpeta_webview).at(std::string(ORIGEN)).no_se_pudo_apartar);
}

}  // namespace

}  // namespace caja::equipo
