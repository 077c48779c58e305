// The device record of the point of sale through the whole program: the page remembers its
// device, reads it with the size of its stored data, asks for a fresh start (the program restarts
// and its stored data is set aside before the window opens), and forgets it.

#include <signal.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
      // The register restarts under the call: whether its answer or a refusal comes back first
      // is a race, so neither is reported.
      llamar({ tipo: 'equipo', accion: 'estrenar_de_nuevo', id: 3 }).catch(() => {});
    )JS"));
    caja.arrancar();
    auto primero = caja.esperar_informe();
    ASSERT_TRUE(primero) << caja.registro();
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
    auto segundo = caja.esperar_informe();
    terminar_copias(caja);
    ASSERT_TRUE(segundo) << caja.registro();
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

}  // namespace

}  // namespace caja::entera
