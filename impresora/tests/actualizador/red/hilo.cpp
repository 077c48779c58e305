/*
 * Tests the update thread and single passes end to end against a local HTTPS update site. A pass
 * fetches the signed manifest and compares its version with the running 0.1.6. If it is newer, the
 * pass downloads and checks the installer, then stores it next to pendiente.json. When the
 * register is idle it starts the installer, and the outcome decides the next sleep. The fixture
 * combines a trusted test authority, a temporary data folder, a test installer whose launches are
 * read back from a file, and a log capture. correr drives the thread with a sleep callback that
 * records each pause and can stop the run.
 */
#include "impresora/src/actualizador/hilo.hpp"

#include <gtest/gtest.h>

#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/actualizador/entrega.hpp"
#include "impresora/src/actualizador/pendiente.hpp"
#include "impresora/src/actualizador/red/bajar.hpp"
#include "impresora/tests/actualizador/firmante_de_prueba.hpp"
#include "impresora/tests/actualizador/instalador_de_prueba.hpp"
#include "impresora/tests/actualizador/red/sitio_de_actualizaciones.hpp"
#include "impresora/tests/registro_de_prueba.hpp"

namespace impresora::actualizador {
namespace {

using comun::pruebas::escribir_todo;
using comun::pruebas::leer_todo;
using std::chrono::seconds;

// Ends the thread from its sleep once the test has seen enough passes.
struct FinDeLaPrueba {};

// Members are initialized in declaration order, and that order matters here. confianza and sitio
// use autoridad, the paths derive from datos, and instalador derives from registro_del_instalador.
struct HiloDeActualizaciones : testing::Test {
    impresora::pruebas::AutoridadDePrueba autoridad;
    impresora::pruebas::ConfianzaDePrueba confianza{autoridad.certificado_raiz()};
    pruebas::SitioDeActualizaciones sitio{&autoridad};
    comun::pruebas::CarpetaTemporal datos;
    std::filesystem::path carpeta = datos / "actualizacion";
    std::filesystem::path registro_del_instalador = datos / "arranques.txt";
    // Test installer whose launches esperar_arranques later reads back from
    // registro_del_instalador.
    std::string instalador = pruebas::guion_de_instalador(registro_del_instalador);
    impresora::pruebas::RegistroDePrueba log;

    // The register's state as the idle gate reports it.
    bool desocupada = true;
    std::atomic<bool> arranque{false};
    // Every pause the thread asks for, in order, compared against the expected sleep sequences.
    // The values seen are 60 s before the first pass, 21600 s after an up-to-date or given-up
    // pass, 1800 s after a failed one, and 300 s while the register is busy.
    std::vector<seconds> siestas;

    // Configuration for running version 0.1.6 whose window reports hidden and whose tray and quit
    // hooks do nothing, so a hand-over can proceed in a test. es_copia_instalada answers true
    // unless a test replaces it. The caja_desocupada lambda captures this, so it reads desocupada
    // at call time.
    Actualizador actualizador(std::string url) {
        Aplicacion aplicacion{.estado_ventana = [] { return EstadoDeVentana{.oculta = true}; },
                              .quitar_bandeja = [] {},
                              .salir = [] {},
                              .arranque = &arranque};
        return Actualizador{.url = std::move(url),
                            .version = "0.1.6",
                            .carpeta = carpeta,
                            .carpeta_intentos = carpeta,
                            .espera_inicial = seconds(60),
                            .producto = "Vorbel Caja",
                            .canal = CANAL_DE_ACTUALIZACIONES,
                            .manifiesto = "actualizacion-caja.json",
                            .ejecutable = "vorbel-caja.exe",
                            .es_copia_instalada = [](const std::filesystem::path&) { return true; },
                            .caja_desocupada = [this] { return desocupada; },
                            .instalar_ya = InstalarYa{aplicacion, carpeta},
                            .borrar_carpeta = true};
    }

    // Runs the thread until it ends or has slept `siestas_maximas` times.
    void correr(Actualizador actualizador, std::size_t siestas_maximas) {
        try {
            // The real bajar is used, so every pass makes real requests to the local site.
            hilo_actualizaciones(std::move(actualizador), &bajar, [&](seconds pausa) {
                siestas.push_back(pausa);
                if (siestas.size() >= siestas_maximas) {
                    // Throwing from the sleep callback unwinds the thread's loop, and the
                    // exception is swallowed below. A thread that ends on its own before the limit
                    // simply returns.
                    throw FinDeLaPrueba{};
                }
            });
        } catch (const FinDeLaPrueba&) {
        }
    }
    // Runs against the fixture's own site at its plain address.
    void correr(std::size_t siestas_maximas) {
        correr(actualizador(sitio.direccion()), siestas_maximas);
    }

    // llave chooses which test signing key signs the manifest. Keys 1 and 2 both verify, as the
    // up-to-date and install tests show.
    void publicar(std::string_view version, std::string_view sha256, int llave = 1) {
        sitio.publicar("actualizacion-caja.json",
                       pruebas::manifiesto_firmado(version, sha256, llave));
    }
    // Publishes a manifest carrying the installer's real hash, then serves the installer under the
    // configured executable name.
    void publicar_instalador(std::string_view version = "0.2.0") {
        publicar(version, sha256_en_hex(instalador), 2);
        sitio.publicar("vorbel-caja.exe", instalador);
    }

    // One expected log line: the test logger's prefix, the text, then a newline.
    static std::string linea(std::string_view texto) {
        return fmt::format("{}{}\n", impresora::pruebas::RegistroDePrueba::PREFIJO, texto);
    }
};

TEST_F(HiloDeActualizaciones, UnaCopiaSueltaNoBuscaNada) {
    Actualizador suelto = actualizador(sitio.direccion());
    std::filesystem::path preguntado;
    // Swaps the stub for the real check and records which executable it was asked about.
    suelto.es_copia_instalada = [&](const std::filesystem::path& ejecutable) {
        preguntado = ejecutable;
        return es_copia_instalada(ejecutable);
    };
    correr(std::move(suelto), 1);
    EXPECT_EQ(log.contenido(),
              linea("INFO No se buscan actualizaciones: este .exe no lo puso el instalador"));
    // The real check is asked about the running test binary, which no installer placed. The thread
    // therefore logs once and returns without sleeping or requesting anything.
    EXPECT_EQ(preguntado.filename(), "impresora_pruebas");
    EXPECT_TRUE(siestas.empty());
    EXPECT_TRUE(sitio.pedidos().empty());
}

TEST_F(HiloDeActualizaciones, SoloHttpsOLaPropiaMaquina) {
    // All of these are refused before the first sleep: an uppercase scheme, another scheme, plain
    // HTTP to a non-loopback host, loopback without an explicit port, and an "@" that moves the
    // real host elsewhere.
    for (std::string url :
         {"http://example.com", "HTTPS://127.0.0.1:1", "http://localhost/x", "http://127.0.0.1",
          "ftp://127.0.0.1:1", "http://127.0.0.2:1", "http://127.0.0.1:80@evil.example/",
          "http://localhost:x@127.0.0.2:19411/descargas"}) {
        siestas.clear();
        correr(actualizador(url), 1);
        EXPECT_TRUE(siestas.empty()) << url;
    }
    EXPECT_EQ(
        log.contenido(),
        linea("ERROR No se buscan actualizaciones: la direccion no es HTTPS: http://example.com") +
            linea("ERROR No se buscan actualizaciones: la direccion no es HTTPS: "
                  "HTTPS://127.0.0.1:1") +
            linea("ERROR No se buscan actualizaciones: la direccion no es HTTPS: "
                  "http://localhost/x") +
            linea(
                "ERROR No se buscan actualizaciones: la direccion no es HTTPS: http://127.0.0.1") +
            linea(
                "ERROR No se buscan actualizaciones: la direccion no es HTTPS: ftp://127.0.0.1:1") +
            linea("ERROR No se buscan actualizaciones: la direccion no es HTTPS: "
                  "http://127.0.0.2:1") +
            linea("ERROR No se buscan actualizaciones: la direccion no es HTTPS: "
                  "http://127.0.0.1:80@evil.example/") +
            linea("ERROR No se buscan actualizaciones: la direccion no es HTTPS: "
                  "http://localhost:x@127.0.0.2:19411/descargas"));
    Actualizador sin_version = actualizador(sitio.direccion());
    // A two-number version cannot be parsed, so the thread stops before sleeping.
    sin_version.version = "0.1";
    correr(std::move(sin_version), 1);
    EXPECT_TRUE(log.contenido().ends_with(
        linea("ERROR No se buscan actualizaciones: la version de Vorbel Caja no se entiende")));
    // None of the refused configurations reached the site.
    EXPECT_TRUE(sitio.pedidos().empty());
}

// A local update site over plain HTTP, by either name of this machine; written so that another
// URL reader would see a user name at another host, the address still reaches only this machine.
TEST_F(HiloDeActualizaciones, LaPropiaMaquinaPorHttp) {
    pruebas::SitioDeActualizaciones local{nullptr};
    local.publicar("actualizacion-caja.json",
                   pruebas::manifiesto_firmado("0.1.6", sha256_en_hex("x")));
    // The expected second sleep is 21600 s when the manifest reads as up to date and 1800 s when
    // the pass fails.
    const std::pair<std::string, seconds> casos[] = {
        {local.direccion(), seconds(21600)},
        {local.direccion("localhost") + "/", seconds(21600)},
        // The site has nothing there: the pass fails, after asking this machine.
        {local.direccion() + "\\@evil.example", seconds(1800)},
    };
    for (const auto& [url, siesta] : casos) {
        siestas.clear();
        correr(actualizador(url), 2);
        // The first sleep is always espera_inicial, 60 s, before any request.
        EXPECT_EQ(siestas, (std::vector<seconds>{seconds(60), siesta})) << url;
    }
    // The backslash address still reached this machine, and the site saw the rest as part of the
    // request path.
    EXPECT_EQ(local.pedidos(),
              (std::vector<std::string>{"/actualizacion-caja.json", "/actualizacion-caja.json",
                                        "/@evil.example/actualizacion-caja.json"}));
}

TEST_F(HiloDeActualizaciones, AlDiaBorraLaCarpetaYLoDiceUnaVez) {
    publicar("0.1.6", sha256_en_hex("x"));
    std::filesystem::create_directories(carpeta / "viejo");
    escribir_todo(carpeta / "pendiente.json", "{}");
    // The trailing slashes do not reach the request: the site records "/actualizacion-caja.json"
    // each time.
    correr(actualizador(sitio.direccion() + "//"), 3);
    // The run makes two up-to-date passes, each followed by 21600 s, and the third sleep stops it.
    EXPECT_EQ(siestas, (std::vector<seconds>{seconds(60), seconds(21600), seconds(21600)}));
    // borrar_carpeta is true, so being up to date removes the whole update folder, the unrelated
    // subfolder included.
    EXPECT_FALSE(std::filesystem::exists(carpeta));
    // Logged on the first pass only, because the identical second outcome stays silent.
    EXPECT_EQ(log.contenido(), linea("INFO Actualizaciones: al dia"));
    EXPECT_EQ(sitio.pedidos(),
              (std::vector<std::string>{"/actualizacion-caja.json", "/actualizacion-caja.json"}));
    // The request log also holds the user agent each request carried.
    EXPECT_NE(sitio.registro_de_pedidos().find(" vorbel-impresora/0.5.0\n"), std::string::npos);
}

TEST_F(HiloDeActualizaciones, AlDiaSinBorrarLaCarpetaQuitaSoloLosArchivosDeActualizacion) {
    // An older published version also counts as up to date.
    publicar("0.1.5", sha256_en_hex("x"));
    // A directory named like an installer must survive the cleanup.
    std::filesystem::create_directories(carpeta / "instalador-x.exe");
    for (std::string_view nombre : {"pendiente.json", "intentos.txt", "instalador-0.2.0.exe",
                                    "instalador-.exe", "Instalador-0.2.0.exe", "notas.txt"}) {
        escribir_todo(carpeta / nombre, "x");
    }
    Actualizador sin_borrar = actualizador(sitio.direccion());
    sin_borrar.borrar_carpeta = false;
    correr(std::move(sin_borrar), 2);
    std::vector<std::string> quedan;
    for (const auto& entrada : std::filesystem::directory_iterator(carpeta)) {
        quedan.push_back(entrada.path().filename().string());
    }
    std::sort(quedan.begin(), quedan.end());
    // Removed are pendiente.json, intentos.txt and the regular files instalador-0.2.0.exe and
    // instalador-.exe. Kept are the uppercase name, the directory and the unrelated file.
    EXPECT_EQ(quedan,
              (std::vector<std::string>{"Instalador-0.2.0.exe", "instalador-x.exe", "notas.txt"}));
}

TEST_F(HiloDeActualizaciones, UnaVersionNuevaSeBajaYSeEntregaSiLaCajaEstaDesocupada) {
    publicar_instalador();
    // Five sleeps are allowed, but only the initial 60 s is seen, because the thread ends on its
    // own after starting the installer.
    correr(5);
    EXPECT_EQ(siestas, (std::vector<seconds>{seconds(60)}));
    EXPECT_EQ(leer_todo(carpeta / "instalador-0.2.0.exe"), instalador);
    EXPECT_EQ(leer_todo(carpeta / "pendiente.json"),
              leer_todo(sitio.carpeta() / "actualizacion-caja.json"));
    // One attempt is recorded for 0.2.0 in the "<version> <count>" form.
    EXPECT_EQ(leer_todo(carpeta / "intentos.txt"), "0.2.0 1");
    EXPECT_EQ(log.contenido(),
              linea("INFO Instalando la version 0.2.0 (intento 1)") +
                  linea("INFO Instalador de Vorbel Caja iniciado; la aplicacion se cierra") +
                  linea("INFO Actualizaciones: instalador iniciado"));
    auto arranques = pruebas::esperar_arranques(registro_del_instalador, 1);
    ASSERT_EQ(arranques.size(), 1u);
    // The installer is started with the update folder as its directory and exactly these
    // arguments.
    EXPECT_EQ(arranques[0], (pruebas::Arranque{carpeta.string(),
                                               {"/S", "/UPDATE", "/R", "/ARGS", "--escondida"}}));
}

TEST_F(HiloDeActualizaciones, MientrasLaCajaTrabajaEsperaSinVolverABajar) {
    // 0.1.10 is newer than 0.1.6 by number, even though it sorts lower as text.
    publicar_instalador("0.1.10");
    desocupada = false;
    correr(4);
    // While the register is busy, each pass after the download is followed by 300 s.
    EXPECT_EQ(siestas,
              (std::vector<seconds>{seconds(60), seconds(300), seconds(300), seconds(300)}));
    EXPECT_EQ(log.contenido(),
              linea("INFO Actualizaciones: la version 0.1.10 espera a que la caja se desocupe"));
    // Later passes fetch only the manifest and reuse the installer already on disk.
    EXPECT_EQ(sitio.pedidos(),
              (std::vector<std::string>{"/actualizacion-caja.json", "/vorbel-caja.exe",
                                        "/actualizacion-caja.json", "/actualizacion-caja.json"}));
    EXPECT_TRUE(std::filesystem::exists(carpeta / "pendiente.json"));
    // No attempt is counted while the installer only waits.
    EXPECT_FALSE(std::filesystem::exists(carpeta / "intentos.txt"));
}

TEST_F(HiloDeActualizaciones, UnInstaladorLocalConElHashSeUsaSinBajarlo) {
    // The manifest is signed with key 1, and a local installer with the matching hash spares the
    // download.
    publicar(("0.2.0"), sha256_en_hex(instalador));
    std::filesystem::create_directories(carpeta);
    escribir_todo(carpeta / "instalador-0.2.0.exe", instalador);
    correr(2);
    EXPECT_EQ(sitio.pedidos(), (std::vector<std::string>{"/actualizacion-caja.json"}));
    EXPECT_EQ(pruebas::esperar_arranques(registro_del_instalador, 1).size(), 1u);
}

TEST_F(HiloDeActualizaciones, UnInstaladorLocalConOtroHashSeReemplaza) {
    publicar_instalador();
    std::filesystem::create_directories(carpeta);
    // A stale file with that name but different content is downloaded over.
    escribir_todo(carpeta / "instalador-0.2.0.exe", "viejo");
    correr(2);
    EXPECT_EQ(leer_todo(carpeta / "instalador-0.2.0.exe"), instalador);
    EXPECT_EQ(pruebas::esperar_arranques(registro_del_instalador, 1).size(), 1u);
}

TEST_F(HiloDeActualizaciones, TresIntentosFallidosNoSeRepiten) {
    publicar_instalador();
    std::filesystem::create_directories(carpeta);
    // Three or more recorded attempts both make the pass give up. It sleeps 21600 s, downloads
    // nothing, and logs once per run.
    for (std::string_view cuenta : {"0.2.0 3", "0.2.0 7"}) {
        escribir_todo(carpeta / "intentos.txt", std::string(cuenta));
        siestas.clear();
        correr(2);
        EXPECT_EQ(siestas, (std::vector<seconds>{seconds(60), seconds(21600)}));
    }
    const std::string ya_fallo =
        linea("INFO Actualizaciones: la version 0.2.0 ya fallo 3 veces, no se vuelve a intentar");
    EXPECT_EQ(log.contenido(), ya_fallo + ya_fallo);
    EXPECT_EQ(sitio.pedidos(),
              (std::vector<std::string>{"/actualizacion-caja.json", "/actualizacion-caja.json"}));
    // Because the pass gave up, the installer was never fetched.
    EXPECT_FALSE(std::filesystem::exists(carpeta / "instalador-0.2.0.exe"));
}

TEST_F(HiloDeActualizaciones, UnInstaladorBajadoQueNoEsElDelManifiestoNoSeGuarda) {
    publicar("0.2.0", sha256_en_hex(instalador));
    // The served installer differs from the hash in the manifest.
    sitio.publicar("vorbel-caja.exe", instalador + "# otro\n");
    correr(3);
    // A rejected download makes a failed pass that sleeps 1800 s. The same error on the second
    // pass is not logged again.
    EXPECT_EQ(siestas, (std::vector<seconds>{seconds(60), seconds(1800), seconds(1800)}));
    EXPECT_EQ(log.contenido(),
              linea("ERROR Actualizaciones: El instalador bajado no es el de la version 0.2.0"));
    EXPECT_FALSE(std::filesystem::exists(carpeta / "instalador-0.2.0.exe"));
    // When the hash does not match, neither the installer nor the manifest is stored.
    EXPECT_FALSE(std::filesystem::exists(carpeta / "pendiente.json"));
}

TEST_F(HiloDeActualizaciones, CadaFalloNuevoSeAnotaYElRepetidoNo) {
    const std::string manifiesto = sitio.direccion() + "/actualizacion-caja.json";
    Actualizador actualizador_de_prueba = actualizador(sitio.direccion());
    // Pass by pass: no manifest, no manifest, not text, up to date, no manifest again.
    std::vector<std::function<void()>> sitios = {
        [&] { std::filesystem::remove(sitio.carpeta() / "actualizacion-caja.json"); }, [] {},
        [&] { sitio.publicar("actualizacion-caja.json", "{\"version\":\"\xff\"}"); },
        [&] { publicar("0.1.6", sha256_en_hex("x")); },
        [&] { std::filesystem::remove(sitio.carpeta() / "actualizacion-caja.json"); }};
    std::size_t pasada = 0;
    // Pass 0's site state is set up before the thread starts, and each sleep then prepares the
    // next pass.
    sitios[0]();
    try {
        hilo_actualizaciones(std::move(actualizador_de_prueba), &bajar, [&](seconds) {
            // The run stops at the fifth sleep, after the fifth pass.
            if (++pasada >= sitios.size()) {
                throw FinDeLaPrueba{};
            }
            sitios[pasada]();
        });
    } catch (const FinDeLaPrueba&) {
    }
    const std::string no_se_pudo = linea(fmt::format(
        "ERROR Actualizaciones: No se pudo bajar {}: The requested URL returned error: 404",
        manifiesto));
    // The second 404 repeats the first and is not logged. After a different outcome, the same 404
    // is logged again.
    EXPECT_EQ(log.contenido(), no_se_pudo +
                                   linea("ERROR Actualizaciones: El manifiesto no es texto") +
                                   linea("INFO Actualizaciones: al dia") + no_se_pudo);
}

TEST_F(HiloDeActualizaciones, ElManifiestoDebeQuedarPorDebajoDelLimite) {
    const std::string firmado = pruebas::manifiesto_firmado("0.1.6", sha256_en_hex("x"));
    struct Caso {
        std::size_t largo;
        bool pasa;
    } casos[] = {{16383, true}, {16384, false}};
    for (const Caso& caso : casos) {
        sitio.publicar("actualizacion-caja.json",
                       firmado + std::string(caso.largo - firmado.size(), ' '));
        // una_pasada runs a single pass directly and returns its error instead of logging it.
        auto pasada = una_pasada(actualizador(sitio.direccion()), sitio.direccion(),
                                 Version{0, 1, 6}, &bajar);
        ASSERT_EQ(pasada.has_value(), caso.pasa) << caso.largo;
        if (!caso.pasa) {
            EXPECT_EQ(pasada.error(),
                      fmt::format("No se pudo leer {}/actualizacion-caja.json: el cuerpo llega a "
                                  "16384 bytes",
                                  sitio.direccion()));
        }
    }
}

TEST_F(HiloDeActualizaciones, LosFallosDelManifiestoFirmadoSonDeLaPasada) {
    // An uppercase hex hash is not accepted.
    std::string mayusculas = sha256_en_hex(instalador);
    for (char& c : mayusculas) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    struct Caso {
        std::string manifiesto;
        std::string error;
    } casos[] = {
        {pruebas::manifiesto_firmado("0.2.0", mayusculas), "El manifiesto trae un hash invalido"},
        {pruebas::manifiesto_firmado("1.2", sha256_en_hex(instalador)),
         "El manifiesto trae una version invalida: 1.2"},
        {pruebas::manifiesto_firmado("0.2.0", sha256_en_hex(instalador), 1, "otro canal"),
         "La firma del manifiesto no corresponde a ninguna llave del programa"},
    };
    for (const Caso& caso : casos) {
        sitio.publicar("actualizacion-caja.json", caso.manifiesto);
        auto pasada = una_pasada(actualizador(sitio.direccion()), sitio.direccion(),
                                 Version{0, 1, 6}, &bajar);
        ASSERT_FALSE(pasada);
        EXPECT_EQ(pasada.error(), caso.error);
    }
    // Each of the three cases requested only the manifest.
    EXPECT_EQ(sitio.pedidos().size(), 3u);  // the installer is never fetched
}

}  // namespace
}  // namespace impresora::actualizador
