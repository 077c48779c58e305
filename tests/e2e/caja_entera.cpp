// The register as a user runs it: the real program opens the point of sale at its built-in https
// address (served by the test), the page talks to it, tickets reach a real scheduler's raw queue,
// the window hides to the tray, and addresses leave for the system's handler.

#include "tests/e2e/apoyo/caja_entera.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "caja/src/marco/aplicacion.hpp"
#include "caja/tests/escritorio/lista_atascada.hpp"
#include "comun/base64.hpp"
#include "comun/hosts.hpp"
#include "comun/url/url.hpp"
#include "impresora/src/simulada.hpp"

namespace caja::entera {

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The fixture owns one CajaEntera, and gtest builds a fresh fixture for each TEST_F, so every test
// starts with its own served pages, program and scheduler.
class CajaEnteraPrueba : public ::testing::Test {
  protected:
    // What the test saw, for a failure's message.
    std::string lo_visto() const {
        // Joins every request the served pages received, each after a space, and then appends the
        // program's log, so a failed wait shows both what the page asked for and what the register
        // wrote.
        std::string pedidos;
        for (const std::string& pedido : caja_.pedidos()) {
            pedidos += " " + pedido;
        }
        return "pedidos:" + pedidos + "\nregistro:\n" + caja_.registro();
    }

    // The next report, as JSON.
    json informe() {
        // esperar_informe gives a value or an error: on an error the test records a non-fatal
        // failure and gets a null json, which the caller can test with is_null or which fails the
        // next comparison.
        auto texto = caja_.esperar_informe();
        if (!texto) {
            ADD_FAILURE() << texto.error() << "\n" << lo_visto();
            return nullptr;
        }
        // With no callback and exceptions turned off, bad input gives a discarded value instead of
        // a throw, so a report that is not JSON becomes a test failure.
        auto valor = json::parse(*texto, nullptr, false);
        if (valor.is_discarded()) {
            ADD_FAILURE() << "informe que no es JSON: " << *texto;
            return nullptr;
        }
        return valor;
    }

    // For pages that post plain text: the raw body, or an empty string when none arrived, so the
    // EXPECT_EQ that follows shows the expected text beside the empty one.
    std::string informe_de_texto() {
        auto texto = caja_.esperar_informe();
        EXPECT_TRUE(texto) << texto.error() << "\n" << lo_visto();
        return texto.value_or("");
    }

    CajaEntera caja_;
};

// Reads the whole file in binary mode; a missing file fails the stream and the iterator range is
// empty, giving an empty string.
std::string leer(const std::filesystem::path& ruta) {
    std::ifstream archivo(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(archivo), {}};
}

// Every file the simulated printer wrote, concatenated.
std::string lo_impreso_en_la_simulada(const std::filesystem::path& carpeta) {
    // A missing folder gives an empty string; several files are joined in whatever order
    // directory_iterator yields them.
    std::string todo;
    if (std::filesystem::exists(carpeta)) {
        for (const auto& entrada : std::filesystem::directory_iterator(carpeta)) {
            todo += leer(entrada.path());
        }
    }
    return todo;
}

TEST_F(CajaEnteraPrueba, LaMuestraSaludaListaLasImpresorasEImprimeEnLaColaReal) {
    // The root page only redirects to the sample with the report flag and the test queue as its
    // print target; the sample then posts hola, impresoras and imprimir, which the informe() calls
    // below consume in that order.
    caja_.servir("/", "<!doctype html><script>location.replace('/muestra.html?informe&imprimir=" +
                          std::string(COLA_DE_PRUEBA) + "')</script>");
    caja_.servir_la_muestra("/muestra.html");
    caja_.arrancar();

    json hola = informe();
    EXPECT_EQ(hola["paso"], "hola");
    // nlohmann::json keeps object keys sorted, so the dumped greeting lists them alphabetically
    // ("actualizado" before "agente"), and VORBEL_VERSION is spliced in by string literal
    // concatenation.
    EXPECT_EQ(hola["respuesta"].dump(),
              R"({"actualizado":null,"agente":"vorbel-caja","capacidades":["sala","avisos",)"
              R"("ventana","zoom","equipo","actualizar"],"id":"saludo","ok":true,"protocolo":1,)"
              R"("protocoloMinimo":1,"version":")" VORBEL_VERSION R"("})");

    json impresoras = informe();
    ASSERT_EQ(impresoras["paso"], "impresoras");
    ASSERT_EQ(impresoras["respuesta"]["ok"], true) << impresoras.dump();
    // Keying by name keeps the checks independent of the order the printers arrive in; a repeated
    // name keeps only the last entry.
    std::map<std::string, json> por_nombre;
    for (const json& impresora : impresoras["respuesta"]["impresoras"]) {
        por_nombre[impresora["nombre"]] = impresora;
    }
    ASSERT_TRUE(por_nombre.contains(COLA_DE_PRUEBA)) << impresoras.dump();
    EXPECT_EQ(por_nombre[COLA_DE_PRUEBA]["estado"], "lista");
    EXPECT_EQ(por_nombre[COLA_DE_PRUEBA]["simulada"], false);
    // The simulated printer is listed beside the scheduler's queue: it is flagged simulada true,
    // and the real queue false.
    ASSERT_TRUE(por_nombre.contains(std::string(impresora::NOMBRE_SIMULADA)));
    EXPECT_EQ(por_nombre[std::string(impresora::NOMBRE_SIMULADA)]["simulada"], true);

    json impreso = informe();
    ASSERT_EQ(impreso["paso"], "imprimir");
    EXPECT_EQ(impreso["respuesta"]["ok"], true) << impreso.dump();
    EXPECT_TRUE(impreso["respuesta"]["trabajo"].is_number_unsigned()) << impreso.dump();
    // The report carries the ticket as base64 in "datos"; a failed decode stops the test here, so
    // the byte comparison below never runs on a missing value.
    auto bytes = comun::decodificar_base64(impreso["datos"].get<std::string>());
    ASSERT_TRUE(bytes);
    // The listener behind the raw queue gets the page's ticket byte for byte.
    std::vector<std::string> tickets = caja_.ticketera().esperar_tickets(1);
    ASSERT_EQ(tickets.size(), 1u) << caja_.cupsd().registro();
    EXPECT_EQ(tickets.front(), *bytes);

    // The log's startup line carries the same VORBEL_VERSION macro the greeting was checked
    // against.
    EXPECT_TRUE(caja_.esperar_en_el_registro("Vorbel Caja " VORBEL_VERSION " arrancando"))
        << caja_.registro();
}

TEST_F(CajaEnteraPrueba, LaMuestraImprimeEnLaSimulada) {
    // The simulated printer's name goes through encodeURIComponent in the page, so whatever
    // characters it holds survive the query string.
    const std::string simulada(impresora::NOMBRE_SIMULADA);
    caja_.servir("/",
                 "<!doctype html><script>location.replace('/muestra.html?informe&imprimir=' "
                 "+ encodeURIComponent('" +
                     simulada + "'))</script>");
    caja_.servir_la_muestra("/muestra.html");
    caja_.arrancar();
    // The first two reports are consumed unchecked so that the third one is the print step.
    informe();  // hola
    informe();  // impresoras
    json impreso = informe();
    ASSERT_EQ(impreso["paso"], "imprimir");
    EXPECT_EQ(impreso["impresora"], simulada);
    EXPECT_EQ(impreso["respuesta"]["ok"], true) << impreso.dump();
    auto bytes = comun::decodificar_base64(impreso["datos"].get<std::string>());
    ASSERT_TRUE(bytes);
    // Every file the simulated printer wrote under the data folder's simulada, taken together,
    // must equal the decoded ticket.
    EXPECT_EQ(lo_impreso_en_la_simulada(caja_.carpeta_de_datos() / "simulada"), *bytes);
    // Nothing went to the real queue: it prints its jobs in the order they came, so a job the
    // test sends now is the first its listener gets.
    const std::filesystem::path marca = caja_.carpeta() / "marca-de-la-prueba";
    std::ofstream(marca) << "marca de la prueba";
    // lp with -o raw sends the marker file without filtering, so the listener receives exactly its
    // bytes.
    caja_.cupsd().orden({"lp", "-d", COLA_DE_PRUEBA, "-o", "raw", marca.string()});
    std::vector<std::string> tickets = caja_.ticketera().esperar_tickets(1);
    ASSERT_FALSE(tickets.empty()) << caja_.cupsd().registro();
    EXPECT_EQ(tickets.front(), "marca de la prueba");
}

// What the sample shows of its printers: posted as a report, paso "pantalla", each time its
// result line or printer list changes.
constexpr const char* OBSERVADOR_DE_LA_MUESTRA = R"(<script>
{
  const resultado = document.getElementById('resultado');
  const lista = document.getElementById('impresoras');
  new MutationObserver(() => fetch('/informe', { method: 'POST', body: JSON.stringify({
    paso: 'pantalla',
    resultado: resultado.textContent,
    error: resultado.classList.contains('error'),
    impresoras: Array.from(lista.options, (opcion) => opcion.value),
  }) })).observe(resultado.parentElement,
    { subtree: true, childList: true, characterData: true, attributes: true });
}
</script>)";

TEST_F(CajaEnteraPrueba, LaMuestraQuitaElErrorDeLaListaCuandoElPlanificadorVuelve) {
    caja_.servir("/", "<!doctype html><script>location.replace('/muestra.html?informe')</script>");
    // The observer is appended after the sample's markup so that resultado and impresoras already
    // exist when the script looks them up.
    caja_.servir("/muestra.html", la_muestra() + OBSERVADOR_DE_LA_MUESTRA);
    // The scheduler is stopped before the program starts, so the sample's first printer listing
    // fails.
    caja_.cupsd().detener();
    caja_.arrancar();
    // The next screen the page shows after a report of the given step.
    auto pantalla_tras = [this](const std::string& paso) {
        json visto = informe();
        while (!visto.is_null() && visto["paso"] != paso) {
            visto = informe();
        }
        while (!visto.is_null() && visto["paso"] != "pantalla") {
            visto = informe();
        }
        return visto;
    };

    json sin_planificador = pantalla_tras("impresoras");
    ASSERT_FALSE(sin_planificador.is_null());
    // With no scheduler the list is empty, the result line has the error class and its text begins
    // with the listing failure.
    EXPECT_TRUE(sin_planificador["impresoras"].empty()) << sin_planificador.dump();
    EXPECT_EQ(sin_planificador["error"], true) << sin_planificador.dump();
    EXPECT_TRUE(
        sin_planificador["resultado"].get<std::string>().starts_with("No se pudieron listar: "))
        << sin_planificador.dump();

    // Nothing is sent to the page here: the next impresoras report and its screen must come from
    // the sample on its own once the scheduler is back.
    caja_.cupsd().arrancar();
    json de_vuelta = pantalla_tras("impresoras");
    ASSERT_FALSE(de_vuelta.is_null());
    EXPECT_TRUE(
        std::ranges::find(de_vuelta["impresoras"], json(std::string(impresora::NOMBRE_SIMULADA))) !=
        de_vuelta["impresoras"].end())
        << de_vuelta.dump();
    EXPECT_EQ(de_vuelta["error"], false) << de_vuelta.dump();
    EXPECT_EQ(de_vuelta["resultado"], "Todavía no se imprime nada.") << de_vuelta.dump();
}

TEST_F(CajaEnteraPrueba, LaEsperaDeCambiosDespiertaCuandoSeDeshabilitaLaCola) {
    // The page takes a first change count with visto null, reports it, then blocks in a second
    // esperar_cambios given that count until something changes.
    caja_.servir("/", pagina_de_prueba(R"JS(
      const antes = await llamar({ tipo: 'esperar_cambios', visto: null });
      await informar({ listo: antes.cambios });
      const despues = await llamar({ tipo: 'esperar_cambios', visto: antes.cambios, id: 'c' });
      const lista = await llamar({ tipo: 'impresoras' });
      const cola = lista.impresoras.find((impresora) => impresora.nombre === 'Ticketera');
      await informar({ antes: antes.cambios, despues, estado: cola && cola.estado });
    )JS"));
    caja_.arrancar();
    json listo = informe();
    ASSERT_TRUE(listo.contains("listo")) << listo.dump();
    // The queue is disabled only after the first count arrived, so the change comes after the
    // count the second wait was handed.
    caja_.cupsd().deshabilitar(COLA_DE_PRUEBA);

    json cambio = informe();
    ASSERT_TRUE(cambio["despues"].is_object()) << cambio.dump();
    EXPECT_EQ(cambio["despues"]["ok"], true);
    EXPECT_EQ(cambio["despues"]["id"], "c");
    // The woken reply keeps its id c and carries a count above the first one; the queue then lists
    // as pausada.
    EXPECT_GT(cambio["despues"]["cambios"].get<std::uint64_t>(),
              listo["listo"].get<std::uint64_t>());
    EXPECT_EQ(cambio["estado"], "pausada");
}

TEST_F(CajaEnteraPrueba, LaVentanaSeAcercaYDiceSuEstado) {
    // The page reads innerWidth before and after the zoom, two animation frames apart so layout
    // has caught up, and rounds the ratio to two decimals.
    caja_.servir("/", pagina_de_prueba(R"JS(
      const ancho = window.innerWidth;
      const zoom = await llamar({ tipo: 'ventana', accion: 'zoom', factor: 3, id: 1 });
      // The zoom reaches the page's layout: the same window holds fewer CSS pixels.
      await new Promise((listo) => requestAnimationFrame(() => requestAnimationFrame(listo)));
      const razon = Math.round((ancho / window.innerWidth) * 100) / 100;
      const estado = await llamar({ tipo: 'ventana', accion: 'estado', id: 2 });
      await informar({ zoom, razon, estado });
    )JS"));
    caja_.arrancar();
    json informado = informe();
    // Asking for factor 3 gives a reported zoom of 1.5, and the measured width ratio must also be
    // 1.5, so the reply tells the zoom actually applied to the layout.
    EXPECT_EQ(informado["zoom"].dump(),
              R"({"carga":1,"id":1,"maximizada":true,"ok":true,"zoom":1.5})");
    EXPECT_EQ(informado["razon"], 1.5);
    EXPECT_EQ(informado["estado"].dump(), R"({"carga":1,"id":2,"maximizada":true,"ok":true})");
}

// The window manager takes its time to act on a maximize or a restore: the reply tells the state
// the window is in after the action, not the one it had.
TEST_F(CajaEnteraPrueba, MaximizarORestaurarDiceElEstadoQueDeja) {
    // The window starts maximized (as the zoom test's replies show), so the first toggle leaves it
    // restored, estado confirms that, and the second toggle maximizes it again.
    caja_.servir("/", pagina_de_prueba(R"JS(
      const pedir = (id) => llamar({ tipo: 'ventana', accion: 'maximizar_o_restaurar', id });
      const restaurada = await pedir(1);
      const estado = await llamar({ tipo: 'ventana', accion: 'estado', id: 2 });
      const maximizada = await pedir(3);
      await informar([restaurada, estado, maximizada]);
    )JS"));
    caja_.arrancar();
    EXPECT_EQ(informe().dump(), R"([{"carga":1,"id":1,"maximizada":false,"ok":true},)"
                                R"({"carga":1,"id":2,"maximizada":false,"ok":true},)"
                                R"({"carga":1,"id":3,"maximizada":true,"ok":true}])");
}

TEST_F(CajaEnteraPrueba, CerrarEscondeEnLaBandejaYOtroArranqueLaDevuelve) {
    // The visibility listener is added before the close request, so both the hiding and the later
    // return are reported; the first report is the state before closing.
    caja_.servir("/", pagina_de_prueba(R"JS(
      document.addEventListener('visibilitychange', async () => {
        if (document.visibilityState === 'hidden') {
          await informar('hidden');
          return;
        }
        const estado = await llamar({ tipo: 'ventana', accion: 'estado' });
        await informar(document.visibilityState + ' maximizada=' + estado.maximizada);
      });
      await informar(document.visibilityState);
      await llamar({ tipo: 'ventana', accion: 'cerrar' });
    )JS"));
    caja_.arrancar();
    EXPECT_EQ(informe_de_texto(), "visible");
    EXPECT_EQ(informe_de_texto(), "hidden");
    EXPECT_TRUE(caja_.esperar_en_el_registro("Ventana escondida en la bandeja"));

    // The second start hands over to the running one and ends; its arguments do not count.
    EXPECT_EQ(caja_.arrancar_otra_vez({"--escondida"}), 0);
    // The window that comes back is maximized, and the log must hold one single startup line: a
    // second copy that started instead of handing over would add another.
    EXPECT_EQ(informe_de_texto(), "visible maximizada=true");
    EXPECT_TRUE(caja_.esperar_en_el_registro("Ventana abierta"));
    std::string registro = caja_.registro();
    std::size_t arranques = 0;
    // Each search restarts one character past the last match, so every occurrence of arrancando is
    // counted once.
    for (std::size_t en = registro.find("arrancando"); en != std::string::npos;
         en = registro.find("arrancando", en + 1)) {
        ++arranques;
    }
    EXPECT_EQ(arranques, 1u) << registro;
}

TEST_F(CajaEnteraPrueba, OtroSitioVaAlManejadorDelSistemaYLaCajaSeQueda) {
    // The file returned here is where the handler records each address it is given, one per line,
    // which the loop below reads.
    std::filesystem::path abiertas = caja_.manejar_https_fuera();
    // /seguir is held, so the page's fetch stays pending until the test releases it; the page then
    // reports its own path.
    caja_.retener("/seguir");
    caja_.servir("/", pagina_de_prueba(R"JS(
      const ventana = window.open('https://otro-sitio.example.net/ventana');
      await informar('ventana nueva ' + (ventana === null ? 'negada' : 'abierta'));
      // Under way before the link is followed; the test lets it go once the link has been
      // decided on.
      const seguir = fetch('/seguir');
      const enlace = document.createElement('a');
      enlace.href = 'https://otro-sitio.example.net/ayuda?tema=1';
      document.body.append(enlace);
      enlace.click();
      await seguir;
      await informar('sigue en ' + location.pathname);
    )JS"));
    caja_.arrancar();
    EXPECT_EQ(informe_de_texto(), "ventana nueva negada");
    EXPECT_TRUE(
        caja_.esperar_en_el_registro("Abriendo fuera: esquema=https host=otro-sitio.example.net"));
    // The handler runs apart from the register: wait for both addresses to reach it.
    std::string abiertas_texto;
    // Polls the handler's file every 50 ms for up to 60 s until it holds two lines; on the limit
    // the loop still ends and the comparison below shows what did arrive.
    const auto limite = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        abiertas_texto = leer(abiertas);
        if (std::count(abiertas_texto.begin(), abiertas_texto.end(), '\n') >= 2 ||
            std::chrono::steady_clock::now() >= limite) {
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    // Both were decided on and handed out: the window did not leave the point of sale.
    caja_.soltar("/seguir");
    EXPECT_EQ(informe_de_texto(), "sigue en /");
    // A multiset, because the two addresses may reach the handler in either order and a repeated
    // one must still count twice.
    std::multiset<std::string> esperadas = {"https://otro-sitio.example.net/ventana",
                                            "https://otro-sitio.example.net/ayuda?tema=1"};
    std::multiset<std::string> vistas;
    std::istringstream lineas(abiertas_texto);
    for (std::string linea; std::getline(lineas, linea);) {
        vistas.insert(linea);
    }
    EXPECT_EQ(vistas, esperadas);
}

// While the desktop's lookup of a handler is stuck (a hung network home), a page that keeps
// asking for other sites' windows gets its answers at once: the register starts no thread an
// address, holds only so many, and logs each one it drops.
TEST_F(CajaEnteraPrueba, UnEscritorioAtascadoNoDetieneNiLlenaDeHilosLaCaja) {
    // Kept for the whole test, so what it sets up under the test's folder stays in place while the
    // page asks.
    caja::marco::prueba::ListaAtascada lista(caja_.carpeta());
    // Eight times the queue's capacity: if the capacity were 4, 32 requests would give 32 INFO
    // lines and 28 ERROR lines.
    const std::size_t pedidas = 8 * caja::marco::DIRECCIONES_HACIA_FUERA;
    caja_.retener("/seguir");
    // fmt::format turns each doubled brace into a literal JavaScript brace, leaving the two {} for
    // the request count and the host.
    caja_.servir("/", pagina_de_prueba(fmt::format(R"JS(
      await informar('cargada');
      await fetch('/seguir');
      let negadas = 0;
      for (let i = 0; i < {}; ++i) {{
        if (window.open('https://{}/ventana-' + i) === null) {{
          ++negadas;
        }}
      }}
      const estado = await llamar({{ tipo: 'ventana', accion: 'estado', id: 1 }});
      await informar('negadas ' + negadas + ' ok=' + estado.ok);
    )JS",
                                                   pedidas, OTRO_SITIO)));
    Programa& programa = caja_.arrancar();
    ASSERT_EQ(informe_de_texto(), "cargada");
    // Threads are counted once the page has loaded but before it is released, so the later count
    // measures only what the burst of window.open calls left, within HILOS_DE_SOBRA.
    const std::size_t hilos_al_cargar = caja::marco::prueba::hilos_de(programa.pid());
    caja_.soltar("/seguir");

    // Every window.open returns null, and estado still answers ok afterwards, so the register kept
    // answering the page during the burst.
    EXPECT_EQ(informe_de_texto(), fmt::format("negadas {} ok=true", pedidas));
    EXPECT_LE(caja::marco::prueba::hilos_de(programa.pid()),
              hilos_al_cargar + caja::marco::prueba::HILOS_DE_SOBRA);
    const std::string registro = caja_.registro();
    const auto veces = [&](const std::string& mensaje) {
        std::size_t cuenta = 0;
        for (auto en = registro.find(mensaje); en != std::string::npos;
             en = registro.find(mensaje, en + 1)) {
            ++cuenta;
        }
        return cuenta;
    };
    const std::string host = std::string("esquema=https host=") + OTRO_SITIO;
    // Each request is logged as an attempt; only those beyond the capacity get the error line, so
    // the error count is pedidas minus DIRECCIONES_HACIA_FUERA.
    EXPECT_EQ(veces(" INFO Abriendo fuera: " + host + "\n"), pedidas) << registro;
    EXPECT_EQ(veces(fmt::format(" ERROR No se pudo abrir fuera: {}: la fila hacia el escritorio "
                                "está llena ({} esperan)\n",
                                host, caja::marco::DIRECCIONES_HACIA_FUERA)),
              pedidas - caja::marco::DIRECCIONES_HACIA_FUERA)
        << registro;
}

TEST_F(CajaEnteraPrueba, LaVentanaDeInicioDeSesionAbrePeroNoLlegaAlMensaje) {
    // Unlike other sites in the earlier test, the sign-in host's popup does open, but inside it
    // the bridge refuses mensaje and reaching the opener's object throws.
    const std::string inicio =
        "https://" + std::string(comun::hosts::HOST_DE_INICIO_DE_SESION) + "/entrar";
    caja_.servir("/", pagina_de_prueba("const ventana = window.open('" + inicio + "');\n" +
                                       R"JS(
      await informar('ventana nueva ' + (ventana === null ? 'negada' : 'abierta'));
    )JS"));
    // The popup tries its own bridge and its opener's.
    caja_.servir("/entrar", R"(<!doctype html><script>(async () => {
      const hola = { texto: '{"tipo":"hola"}' };
      let visto = 'en ' + location.host + ' webkit=' + typeof window.webkit;
      try { visto += ' propio=' + await window.vorbelCaja.invocar('mensaje', hola); }
      catch (error) { visto += ' propio=' + error; }
      try { window.opener.vorbelCaja.invocar('mensaje', hola); visto += ' opener=alcanzado'; }
      catch (error) { visto += ' opener=' + error.name; }
      await fetch('/informe', { method: 'POST', body: visto });
    })();</script>)");
    caja_.arrancar();
    EXPECT_EQ(informe_de_texto(), "ventana nueva abierta");
    // webkit is undefined in the popup, its own invocar rejects with the command not allowed, and
    // touching the opener raises SecurityError.
    EXPECT_EQ(informe_de_texto(),
              "en " + std::string(comun::hosts::HOST_DE_INICIO_DE_SESION) +
                  " webkit=undefined propio=command `mensaje` not allowed opener=SecurityError");
}

TEST_F(CajaEnteraPrueba, UnProcesoWebMuertoSeAnotaYLaCajaVuelveSola) {
    caja_.servir("/", pagina_de_prueba("await informar('cargada');"));
    Programa& programa = caja_.arrancar();
    EXPECT_EQ(informe_de_texto(), "cargada");
    // All web processes found under the program's pid are killed with SIGKILL; the program must
    // log the crash with the reload address and load the page again, which reports cargada a
    // second time.
    auto web = caja::marco::prueba::procesos_web_de(programa.pid());
    ASSERT_FALSE(web.empty());
    for (pid_t pid : web) {
        ::kill(pid, SIGKILL);
    }
    EXPECT_TRUE(caja_.esperar_en_el_registro(
        "El proceso web de la ventana caja terminó (se cayó): se vuelve a abrir " +
        comun::Url::analizar(VORBEL_CAJA_URL)->href()));
    EXPECT_EQ(informe_de_texto(), "cargada");
}

TEST_F(CajaEnteraPrueba, ElSitioDePagoSeAbreEnLaVentanaSinElMensaje) {
    // Navigating to the first payment domain keeps it in the register window, with no Abriendo
    // fuera line, while the page there is still refused mensaje.
    const std::string pago = std::string(comun::hosts::DOMINIOS_DE_PAGO.front());
    caja_.servir("/", pagina_de_prueba("location.href = 'https://" + pago + "/pagar';"));
    caja_.servir("/pagar", R"(<!doctype html><script>(async () => {
      let visto = 'en ' + location.host;
      try { visto += ' ' + await window.vorbelCaja.invocar('mensaje', { texto: '{"tipo":"hola"}' }); }
      catch (error) { visto += ' ' + error; }
      await fetch('/informe', { method: 'POST', body: visto });
    })();</script>)");
    caja_.arrancar();
    EXPECT_EQ(informe_de_texto(), "en " + pago + " command `mensaje` not allowed");
    // A zero wait only inspects the log as it stands after the payment page's report has arrived.
    EXPECT_FALSE(caja_.esperar_en_el_registro("Abriendo fuera: esquema=https host=" + pago,
                                              std::chrono::milliseconds(0)));
}

// The log as a start leaves it once the page is up: each line's level and message, in order.
std::vector<std::string> lineas_del_registro(const std::string& registro) {
    std::vector<std::string> lineas;
    std::istringstream entrada(registro);
    for (std::string linea; std::getline(entrada, linea);) {
        // Drops everything up to the first "] ", leaving level and message; a line without that
        // marker is kept whole.
        std::size_t fin_de_la_hora = linea.find("] ");
        lineas.push_back(fin_de_la_hora == std::string::npos ? linea
                                                             : linea.substr(fin_de_la_hora + 2));
    }
    return lineas;
}

TEST_F(CajaEnteraPrueba, ElRegistroCuentaElArranqueDeUnaCopiaYDeUnaInstalada) {
    caja_.servir("/", pagina_de_prueba("await informar('cargada');"));
    // Both paths are built before the starts because the expected log lines name them.
    const std::string perfil = (caja_.carpeta() / "datos" / "app.vorbel.caja").string();
    const std::string config = (caja_.carpeta_de_datos() / "config.json").string();

    caja_.arrancar();
    ASSERT_EQ(informe_de_texto(), "cargada");
    // Waiting for the last expected line first means the log is complete before it is compared;
    // the list must match exactly, so any extra line fails.
    ASSERT_TRUE(caja_.esperar_en_el_registro(
        "No se buscan actualizaciones: este .exe no lo puso el instalador"));
    EXPECT_EQ(lineas_del_registro(caja_.registro()),
              (std::vector<std::string>{
                  "INFO Vorbel Caja " VORBEL_VERSION " arrancando",
                  "INFO Carpeta de datos de WebView2: " + perfil,
                  "INFO No se buscan actualizaciones: este .exe no lo puso el instalador",
              }));
    // The first copy is stopped before copying the program, so the second start is a new process.
    caja_.detener();

    // An installed copy (uninstall.exe beside it) with automatic updates off in config.json.
    std::filesystem::path programa = caja_.copiar_el_programa();
    std::ofstream(programa / "uninstall.exe") << "";
    std::ofstream(config) << R"({"actualizarSolo": false})";
    std::filesystem::remove(caja_.carpeta_de_datos() / "registro.log");
    caja_.arrancar();
    ASSERT_EQ(informe_de_texto(), "cargada");
    ASSERT_TRUE(
        caja_.esperar_en_el_registro("No se buscan actualizaciones: apagado en config.json"));
    // The installed copy logs one extra line, naming the config.json it read, before the update
    // decision.
    EXPECT_EQ(lineas_del_registro(caja_.registro()),
              (std::vector<std::string>{
                  "INFO Vorbel Caja " VORBEL_VERSION " arrancando",
                  "INFO Carpeta de datos de WebView2: " + perfil,
                  "INFO Configuracion leida de " + config,
                  "INFO No se buscan actualizaciones: apagado en config.json",
              }));
}

}  // namespace

}  // namespace caja::entera
