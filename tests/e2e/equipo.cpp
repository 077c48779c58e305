// The device record of the point of sale through the whole program: the page remembers its
// device, reads it with the size of its stored data, asks for a fresh start (the program restarts
// and its stored data is set aside before the window opens), and forgets it.

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "comun/tests/carpeta_temporal.hpp"
#include "comun/url/url.hpp"
#include "direccion_de_la_caja.hpp"
#include "tests/e2e/apoyo/caja_entera.hpp"

namespace caja::entera {

namespace {

constexpr const char* ID = "0f8fad5b-d9cb-469f-a165-70867728950e";

// IndexedDB in a few promises: the database "caja" with one store of sales.
constexpr const char* BASE_DE_LA_PAGINA = R"JS(
const abrir = () => new Promise((bien, mal) => {
  const pedido = indexedDB.open('caja', 1);
  pedido.onupgradeneeded = () => pedido.result.createObjectStore('ventas');
  pedido.onsuccess = () => bien(pedido.result);
  pedido.onerror = () => mal(pedido.error);
});
const contar = (base) => new Promise((bien, mal) => {
  const pedido = base.transaction('ventas').objectStore('ventas').count();
  pedido.onsuccess = () => bien(pedido.result);
  pedido.onerror = () => mal(pedido.error);
});
const vender = (base) => new Promise((bien, mal) => {
  const transaccion = base.transaction('ventas', 'readwrite');
  transaccion.objectStore('ventas').put('x'.repeat(50000), 'venta-1');
  transaccion.oncomplete = () => bien();
  transaccion.onerror = () => mal(transaccion.error);
});
const esperar = (ms) => new Promise((bien) => setTimeout(bien, ms));
)JS";

// The copies of the register that a restart left running: not children of the test, found by
// their executable and the test's own folder in their environment.
std::vector<pid_t> copias_de_la_caja(const CajaEntera& caja) {
    const std::string marca = "LOCALAPPDATA=" + (caja.carpeta() / "local").string();
    std::vector<pid_t> copias;
    for (const auto& entrada : std::filesystem::directory_iterator("/proc")) {
        const std::string nombre = entrada.path().filename().string();
        if (nombre.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream archivo(entrada.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(archivo, variable, '\0')) {
            if (variable == marca) {
                copias.push_back(static_cast<pid_t>(std::stol(nombre)));
                break;
            }
        }
    }
    return copias;
}

// The processes WebKit started for a copy of the register: its network and web processes.
std::vector<pid_t> procesos_del_navegador(pid_t copia) {
    std::vector<pid_t> procesos;
    for (const auto& entrada : std::filesystem::directory_iterator("/proc")) {
        const std::string nombre = entrada.path().filename().string();
        if (nombre.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream archivo(entrada.path() / "stat");
        std::string pid, comando, estado;
        pid_t padre = 0;
        if (archivo >> pid >> comando >> estado >> padre && padre == copia &&
            comando.starts_with("(WebKit")) {
            procesos.push_back(static_cast<pid_t>(std::stol(nombre)));
        }
    }
    return procesos;
}

// Alive: it exists and has not yet ended (a zombie has).
bool sigue_vivo(pid_t proceso) {
    std::ifstream archivo("/proc/" + std::to_string(proceso) + "/stat");
    std::string pid, comando, estado;
    return static_cast<bool>(archivo >> pid >> comando >> estado) && estado != "Z";
}

// Waits until the folder called nombre leaves carpeta by a rename, up to a minute.
bool esperar_que_se_mueva(int avisos, const std::string& nombre) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    alignas(inotify_event) char espacio[4096];
    while (std::chrono::steady_clock::now() < limite) {
        pollfd espera{.fd = avisos, .events = POLLIN, .revents = 0};
        if (::poll(&espera, 1, 1000) <= 0) {
            continue;
        }
        const ssize_t leidos = ::read(avisos, espacio, sizeof espacio);
        for (ssize_t i = 0; i < leidos;) {
            const auto* aviso = reinterpret_cast<const inotify_event*>(espacio + i);
            if ((aviso->mask & IN_MOVED_FROM) != 0 && aviso->len > 0 && aviso->name == nombre) {
                return true;
            }
            i += static_cast<ssize_t>(sizeof(inotify_event) + aviso->len);
        }
    }
    return false;
}

// What is left of a limit that several waits share.
std::chrono::milliseconds lo_que_queda(std::chrono::steady_clock::time_point limite) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(limite -
                                                                 std::chrono::steady_clock::now());
}

void terminar_copias(const CajaEntera& caja) {
    for (pid_t copia : copias_de_la_caja(caja)) {
        ::kill(copia, SIGKILL);
    }
}

TEST(EquipoEntero, RecordarLeerEstrenarDeNuevoYOlvidar) {
    CajaEntera caja;
    const auto url = comun::Url::analizar(VORBEL_CAJA_URL);
    ASSERT_TRUE(url);
    const std::string base = url->esquema() + "_" + url->host().value_or("") + "_" +
                             std::to_string(url->puerto().value_or(0));
    const std::filesystem::path carpeta_webview = caja.carpeta() / "datos" / "app.vorbel.caja";
    const std::filesystem::path base_en_el_perfil =
        carpeta_webview / "EBWebView" / "databases" / "indexeddb" / "v1" / base;

    caja.servir("/", pagina_de_prueba(std::string(BASE_DE_LA_PAGINA) + R"JS(
      const base = await abrir();
      await vender(base);
      const recordado = await llamar({ tipo: 'equipo', accion: 'recordar', equipoId: ')JS" +
                                      ID +
                                      R"JS(', id: 1 });
      const leido = await llamar({ tipo: 'equipo', accion: 'leer', id: 2 });
      informar({ ventas: await contar(base), recordado, leido });
      while ((await fetch('/seguir')).status !== 200) await esperar(50);
      base.close();
      // The register answers, then restarts; the next copy's page reports.
      llamar({ tipo: 'equipo', accion: 'estrenar_de_nuevo', id: 3 }).catch(() => {});
    )JS"));
    caja.arrancar();
    auto primero = caja.esperar_informe();
    ASSERT_TRUE(primero) << primero.error();
    const auto antes = nlohmann::json::parse(*primero, nullptr, false);
    ASSERT_FALSE(antes.is_discarded()) << *primero;
    EXPECT_EQ(antes["ventas"], 1) << *primero;
    EXPECT_EQ(antes["recordado"], nlohmann::json::parse(R"({"id":1,"ok":true})"));
    const auto& leido = antes["leido"];
    EXPECT_EQ(leido["ok"], true) << *primero;
    EXPECT_EQ(leido["equipo"]["id"], ID);
    EXPECT_EQ(leido["noSePudoApartar"], false);
    EXPECT_EQ(leido["carpeta"]["existe"], true);
    EXPECT_GT(leido["carpeta"]["archivos"].get<std::uint64_t>(), 0u);
    EXPECT_GT(leido["carpeta"]["bytes"].get<std::uint64_t>(), 0u);
    EXPECT_TRUE(leido["carpeta"]["modificadaEn"].is_number_unsigned());
    ASSERT_TRUE(std::filesystem::is_directory(base_en_el_perfil));
    // WebKit's processes of this copy write the database; the next copy moves it only once they
    // have all ended.
    const std::vector<pid_t> del_navegador = procesos_del_navegador(caja.programa().pid());
    ASSERT_GE(del_navegador.size(), 2u);
    const int avisos = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(avisos, 0);
    ASSERT_GE(::inotify_add_watch(avisos, base_en_el_perfil.parent_path().c_str(), IN_MOVED_FROM),
              0);

    // The next copy of the program opens this page instead.
    caja.servir("/", pagina_de_prueba(std::string(BASE_DE_LA_PAGINA) + R"JS(
      const base = await abrir();
      const ventas = await contar(base);
      const leido = await llamar({ tipo: 'equipo', accion: 'leer' });
      const recordado = await llamar({ tipo: 'equipo', accion: 'recordar', equipoId: ')JS" +
                                      ID +
                                      R"JS(' });
      const olvidado = await llamar({ tipo: 'equipo', accion: 'olvidar', id: 'o' });
      const despues = await llamar({ tipo: 'equipo', accion: 'leer' });
      informar({ ventas, equipo: leido.equipo, noSePudoApartar: leido.noSePudoApartar,
                 recordado: recordado.ok, olvidado, despues: despues.equipo });
    )JS"));
    caja.servir("/seguir", "sigue");
    const bool movida = esperar_que_se_mueva(avisos, base);
    std::vector<pid_t> vivos;
    for (pid_t proceso : del_navegador) {
        if (sigue_vivo(proceso)) {
            vivos.push_back(proceso);
        }
    }
    ::close(avisos);
    EXPECT_TRUE(movida);
    EXPECT_EQ(vivos, std::vector<pid_t>{}) << "procesos del navegador vivos al apartar la base";
    auto segundo = caja.esperar_informe();
    terminar_copias(caja);
    ASSERT_TRUE(segundo) << segundo.error();
    const auto despues = nlohmann::json::parse(*segundo, nullptr, false);
    ASSERT_FALSE(despues.is_discarded()) << *segundo << "\n" << caja.registro();
    EXPECT_EQ(despues["ventas"], 0) << *segundo;
    EXPECT_EQ(despues["equipo"], nullptr);
    EXPECT_EQ(despues["noSePudoApartar"], false);
    EXPECT_EQ(despues["recordado"], true);
    EXPECT_EQ(despues["olvidado"], nlohmann::json::parse(R"({"id":"o","ok":true})"));
    EXPECT_EQ(despues["despues"], nullptr);

    // The old database sits in bases-guardadas, under the time stamp and the origin's name.
    const std::filesystem::path guardadas = caja.carpeta_de_datos() / "bases-guardadas";
    std::vector<std::filesystem::path> apartadas;
    for (const auto& entrada : std::filesystem::directory_iterator(guardadas)) {
        apartadas.push_back(entrada.path());
    }
    ASSERT_EQ(apartadas.size(), 1u);
    const std::string nombre = apartadas[0].filename().string();
    EXPECT_EQ(nombre.size(), std::string("YYYYMMDD-HHMMSS-").size() + base.size()) << nombre;
    EXPECT_TRUE(nombre.ends_with("-" + base)) << nombre;
    std::uint64_t bytes = 0;
    for (const auto& entrada : std::filesystem::recursive_directory_iterator(apartadas[0] / base)) {
        if (entrada.is_regular_file()) {
            bytes += entrada.file_size();
        }
    }
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(caja.registro().find("No se pudo apartar"), std::string::npos) << caja.registro();
}

// "reabrir" and "estrenar_de_nuevo" answer the page before the program goes, every time: each
// copy takes the next round's number, asks for the restart and reports what came back at once
// and synchronously (the page blocks until the test has it), three rounds of each in turn.
TEST(EquipoEntero, ReabrirYEstrenarDeNuevoContestanAntesDeIrse) {
    constexpr int RONDAS = 6;
    // A restart takes as long as the machine lets it: the rounds share one limit, inside the
    // test's own, rather than each having a time of its own.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    CajaEntera caja;
    caja.servir("/", pagina_de_prueba(R"JS(
      const ronda = Number(await (await fetch('/visitas')).text());
      const contar = (valor) => {
        const pedido = new XMLHttpRequest();
        pedido.open('POST', '/informe', false);
        pedido.send(JSON.stringify(valor));
      };
      if (ronda > )JS" + std::to_string(RONDAS) +
                                      R"JS() return;
      let accion = 'reabrir';
      if (ronda % 2 === 0) {
        accion = 'estrenar_de_nuevo';
        await llamar({ tipo: 'equipo', accion: 'recordar', equipoId: ')JS" +
                                      ID + R"JS(' });
      }
      window.vorbelCaja.invocar('mensaje', { texto: JSON.stringify({ tipo: 'equipo', accion, id: ronda }) })
        .then((texto) => contar({ ronda, respuesta: JSON.parse(texto) }),
              (error) => contar({ ronda, error: String(error) }));
    )JS"));
    caja.arrancar();
    for (int ronda = 1; ronda <= RONDAS; ++ronda) {
        SCOPED_TRACE(ronda);
        auto informe = caja.esperar_informe(lo_que_queda(limite));
        ASSERT_TRUE(informe) << informe.error();
        EXPECT_EQ(nlohmann::json::parse(*informe, nullptr, false),
                  nlohmann::json({{"ronda", ronda}, {"respuesta", {{"id", ronda}, {"ok", true}}}}));
    }
    terminar_copias(caja);
}

// A FIFO nobody writes to or a link to an endless device as the profile's lock file and as
// equipo.json, or a folder as the lock file: the program starts without waiting on them and "leer"
// answers with no record; a folder with contents is kept beside the lock file, and the log says
// where. A save's temporary file that a process killed long ago left behind is gone after the
// start.
TEST(EquipoEntero, ArchivosEspecialesNoDetienenElArranque) {
    using Crear = std::function<void(const std::filesystem::path&)>;
    const Crear fifo = [](const auto& ruta) { ASSERT_EQ(::mkfifo(ruta.c_str(), 0600), 0); };
    const Crear cero = [](const auto& ruta) { std::filesystem::create_symlink("/dev/zero", ruta); };
    const Crear carpeta_vacia = [](const auto& ruta) { std::filesystem::create_directory(ruta); };
    const Crear carpeta_llena = [](const auto& ruta) {
        std::filesystem::create_directories(ruta / "dentro");
        std::ofstream(ruta / "dentro" / "datos") << "guardado";
    };
    struct Caso {
        const char* nombre;
        Crear lockfile;
        Crear equipo;   // none: equipo.json is missing
        bool apartada;  // the lock file's folder is kept beside it
    };
    const Caso casos[] = {
        {"fifo", fifo, fifo, false},
        {"cero", cero, cero, false},
        {"carpeta vacia", carpeta_vacia, nullptr, false},
        {"carpeta con contenido", carpeta_llena, nullptr, true},
    };
    // A start takes as long as the machine lets it: the cases share one limit, inside the test's
    // own, rather than each having a time of its own.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CajaEntera caja;
        const std::filesystem::path carpeta_webview = caja.carpeta() / "datos" / "app.vorbel.caja";
        const std::filesystem::path lockfile = carpeta_webview / "EBWebView" / "lockfile";
        std::filesystem::create_directories(lockfile.parent_path());
        caso.lockfile(lockfile);
        if (caso.equipo) {
            caso.equipo(carpeta_webview / "equipo.json");
        }
        const pid_t muerto = ::fork();
        ASSERT_GE(muerto, 0);
        if (muerto == 0) {
            ::_exit(0);
        }
        ASSERT_EQ(::waitpid(muerto, nullptr, 0), muerto);
        const std::filesystem::path abandonado =
            carpeta_webview / ("equipo-" + std::to_string(muerto) + "-1765000000000000000.tmp");
        std::ofstream(abandonado) << "{}";
        caja.servir("/", pagina_de_prueba(R"JS(
          const leido = await llamar({ tipo: 'equipo', accion: 'leer', id: 1 });
          informar({ equipo: leido.equipo, ok: leido.ok });
        )JS"));
        caja.arrancar();
        auto informe = caja.esperar_informe(lo_que_queda(limite));
        ASSERT_TRUE(informe) << informe.error();
        EXPECT_EQ(nlohmann::json::parse(*informe, nullptr, false),
                  nlohmann::json::parse(R"({"equipo":null,"ok":true})"));
        EXPECT_FALSE(std::filesystem::exists(abandonado));
        const std::filesystem::path apartada = lockfile.string() + "-apartado-1";
        if (caso.apartada) {
            EXPECT_EQ(comun::pruebas::leer_todo(apartada / "dentro" / "datos"), "guardado");
            EXPECT_NE(caja.registro().find(
                          " INFO El lockfile de WebView2 era una carpeta con contenido: se aparto "
                          "como " +
                          apartada.string() + "\n"),
                      std::string::npos)
                << caja.registro();
        } else {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(apartada)));
            EXPECT_EQ(caja.registro().find("lockfile"), std::string::npos) << caja.registro();
        }
    }
}

}  // namespace

}  // namespace caja::entera
