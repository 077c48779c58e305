// The window's own navigations, tried as a hostile site would: a site the hook refuses (its
// paths hold "/prohibida") on another loopback host must receive nothing, whatever road leads
// there, and the point of sale must stay or come back.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "caja/src/marco/aplicacion.hpp"
#include "caja/tests/escritorio/entorno.hpp"
#include "caja/tests/escritorio/lista_atascada.hpp"
#include "caja/tests/escritorio/programa.hpp"

namespace caja::marco::prueba {

namespace {

using Prueba = PruebaDeEscritorio;

// The window's site and a refused one, each on a server of its own: a request that reaches the
// refused site shows in its own list.
class Navegacion : public PruebaDeEscritorio {
  protected:
    std::string origen() const { return servidor_.origen(); }
    std::string ajeno() const { return rechazado_.origen_en("localhost"); }

    std::unique_ptr<Programa> abrir(const std::string& inicio) {
        servidor_.pagina("/inicio.html", inicio);
        return lanzar({"--url", origen() + "/inicio.html", "--permitido", origen()});
    }

    ServidorHttp rechazado_;
};

// Every page below speaks through the bridge, which no navigation stops.
constexpr std::string_view AYUDA = R"(<script>
  const invocar = (texto) => window.vorbelCaja.invocar('mensaje', { texto });
  const decidida = (marca) => invocar('navegacion:' + marca);
</script>)";

TEST_F(Navegacion, UnEnlaceUnFormularioYUnaDireccionDeUnSitioRechazadoNoLeLleganNada) {
    auto programa = abrir(fmt::format(R"(<!doctype html>{}
      <a id="enlace" href="{}/prohibida-enlace">pagar</a>
      <form id="formulario" method="post" action="{}/prohibida-formulario">
        <input name="tarjeta" value="4111111111111111">
      </form>
      <form id="directo" method="post" action="{}/prohibida-directo">
        <input name="tarjeta" value="4111111111111111">
      </form>
      <script>
      window.addEventListener('load', async () => {{
        document.getElementById('enlace').click();
        document.getElementById('formulario').requestSubmit();
        await invocar('informe ' + location.pathname);
        // No submit event: decided when its request would leave.
        document.getElementById('directo').submit();
        await decidida('/prohibida-directo');
        location.href = '{}/prohibida-direccion';
        await decidida('/prohibida-direccion');
        location.href = '/final.html';
      }});
      </script>)",
                                      AYUDA, ajeno(), ajeno(), ajeno(), ajeno()));
    servidor_.pagina("/final.html", "<!doctype html><p>final</p>");

    // The link and the form were stopped before their navigation started.
    ASSERT_TRUE(programa->esperar_linea("mensaje: informe /inicio.html"));
    ASSERT_TRUE(programa->esperar_linea("carga terminada " + origen() + "/final.html"));
    EXPECT_EQ(rechazado_.pedidos(), std::vector<std::string>{});
    // Each was asked about once, and refused (the program opens those outside).
    EXPECT_EQ(programa->lineas_que_empiezan("navegar"),
              (std::vector<std::string>{
                  "navegar " + origen() + "/inicio.html -> si",
                  "navegar " + ajeno() + "/prohibida-enlace -> no",
                  "navegar " + ajeno() + "/prohibida-formulario -> no",
                  "navegar " + ajeno() + "/prohibida-directo -> no",
                  "navegar " + ajeno() + "/prohibida-direccion -> no",
                  "navegar " + origen() + "/final.html -> si",
              }));
}

TEST_F(Navegacion, LaRedireccionDeUnSitioRechazadoNoSeSigueYUnaHaciaElSeRechaza) {
    // The refused site would send the window back to the point of sale.
    rechazado_.redireccion("/prohibida-302", origen() + "/vuelta.html");
    servidor_.pagina("/vuelta.html", "<!doctype html><p>vuelta</p>");
    servidor_.redireccion("/salto", ajeno() + "/prohibida-destino");
    auto programa = abrir(fmt::format(R"(<!doctype html>{}<script>
      window.addEventListener('load', async () => {{
        location.href = '{}/prohibida-302';
        await decidida('/prohibida-302');
        location.href = '/salto';
        await decidida('/prohibida-destino');
        await invocar('informe ' + location.pathname);
        location.href = '/final.html';
      }});
      </script>)",
                                      AYUDA, ajeno()));
    servidor_.pagina("/final.html", "<!doctype html><p>final</p>");

    ASSERT_TRUE(programa->esperar_linea("mensaje: informe /inicio.html"));
    ASSERT_TRUE(programa->esperar_linea("carga terminada " + origen() + "/final.html"));
    EXPECT_EQ(rechazado_.pedidos(), std::vector<std::string>{});
    auto pedidos = servidor_.pedidos();
    EXPECT_EQ(std::count(pedidos.begin(), pedidos.end(), "/vuelta.html"), 0);
    EXPECT_EQ(programa->lineas_que_empiezan("navegar"),
              (std::vector<std::string>{
                  "navegar " + origen() + "/inicio.html -> si",
                  "navegar " + ajeno() + "/prohibida-302 -> no",
                  "navegar " + origen() + "/salto -> si",
                  "navegar " + ajeno() + "/prohibida-destino -> no",
                  "navegar " + origen() + "/final.html -> si",
              }));
}

TEST_F(Navegacion, UnaRedireccionFueraDeLaWebDevuelveLaPagina) {
    servidor_.redireccion("/a-about", "about:blank#marca-about");
    servidor_.redireccion("/a-archivo", "file:///etc/hostname#marca-archivo");
    servidor_.redireccion("/a-datos", "data:text/html,<p>marca-datos</p>");
    // Each time the page shows (again, or back from the cache) it takes the next redirect.
    auto programa = abrir(fmt::format(R"(<!doctype html>{}<script>
      window.addEventListener('pageshow', async () => {{
        const saltos = ['/a-about', '/a-archivo', '/a-datos'];
        const paso = Number(sessionStorage.getItem('paso') || '0');
        await invocar('informe vuelta ' + paso + ' ' + location.pathname);
        sessionStorage.setItem('paso', String(paso + 1));
        location.href = paso < saltos.length ? saltos[paso] : '/final.html';
      }});
      </script>)",
                                      AYUDA));
    servidor_.pagina("/final.html", "<!doctype html><p>final</p>");

    for (int paso = 0; paso <= 3; ++paso) {
        EXPECT_TRUE(
            programa->esperar_linea(fmt::format("mensaje: informe vuelta {} /inicio.html", paso)));
    }
    ASSERT_TRUE(programa->esperar_linea("carga terminada " + origen() + "/final.html"));
    // Each target WebKit names was asked about. The file: one takes WebKit's web process down
    // with it: the window opens its address again.
    for (const char* destino : {"about:blank#marca-about", "data:text/html,<p>marca-datos</p>"}) {
        auto lineas = programa->lineas_que_empiezan(fmt::format("navegar {} ->", destino));
        EXPECT_EQ(lineas.size(), 1U) << destino;
    }
}

TEST_F(Navegacion, UnMarcoDeUnSitioRechazadoNoPidePassword) {
    // The realm imitates the register's own; what a browser shows when no password is given
    // tells the window's page that no dialog held the frame.
    rechazado_.autenticacion("/prohibida-401", "Vorbel Caja",
                             "<!doctype html><script>parent.postMessage('sin dialogo', '*');"
                             "</script>");
    auto programa = abrir(fmt::format(R"(<!doctype html>{}
      <iframe src="{}/prohibida-401" onload="invocar('informe marco cargado');"></iframe>)",
                                      AYUDA, ajeno()));
    // A dialog waiting for a password would hold the frame's load.
    EXPECT_TRUE(programa->esperar_linea("mensaje: informe marco cargado"));
    EXPECT_EQ(rechazado_.pedidos(), std::vector<std::string>{"/prohibida-401"});
}

TEST_F(Navegacion, UnProcesoWebMuertoDevuelveLaPagina) {
    auto programa = abrir(fmt::format(R"(<!doctype html>{}<script>
      window.addEventListener('load', () => invocar('informe cargada'));
      </script>)",
                                      AYUDA));
    ASSERT_TRUE(programa->esperar_linea("mensaje: informe cargada"));
    auto web = procesos_web_de(programa->pid());
    ASSERT_FALSE(web.empty());
    for (pid_t pid : web) {
        ::kill(pid, SIGKILL);
    }
    // The point of sale loads again, in a new process, by itself.
    EXPECT_TRUE(programa->esperar_linea("mensaje: informe cargada"));
    EXPECT_EQ(programa->lineas_que_empiezan("carga iniciada"),
              (std::vector<std::string>{
                  "carga iniciada " + origen() + "/inicio.html",
                  "carga iniciada " + origen() + "/inicio.html",
              }));
}

TEST_F(Navegacion, UnEnlaceDeFueraNoDetieneLaPeticionEnCurso) {
    servidor_.retener("/guardar-venta");
    auto programa = abrir(fmt::format(R"(<!doctype html>{}
      <a id="fuera" href="{}/prohibida-fuera">ayuda</a>
      <script>
      window.addEventListener('load', async () => {{
        const guardada = fetch('/guardar-venta', {{ method: 'POST', body: 'venta' }}).then(
          () => 'guardada', (error) => 'perdida: ' + error);
        await invocar('informe enviada');
        document.getElementById('fuera').click();
        await invocar('informe ' + await guardada);
      }});
      </script>)",
                                      AYUDA, ajeno()));
    ASSERT_TRUE(programa->esperar_linea("mensaje: informe enviada"));
    ASSERT_TRUE(programa->esperar_linea("navegar " + ajeno() + "/prohibida-fuera -> no"));
    servidor_.soltar("/guardar-venta");
    EXPECT_TRUE(programa->esperar_linea("mensaje: informe guardada"));
    EXPECT_EQ(rechazado_.pedidos(), std::vector<std::string>{});
}

TEST_F(Navegacion, UnaDireccionQueTardaEnSalirNoDetieneLasRespuestasQueSiguen) {
    ListaAtascada lista(carpeta_);
    // The link is refused and handed outside; the navigation right behind it is asked about while
    // the desktop still looks for the handler.
    servidor_.pagina("/inicio.html", fmt::format(R"(<!doctype html>
      <a id="fuera" href="{}/prohibida-fuera">ayuda</a>
      <script>
      window.addEventListener('load', () => {{
        document.getElementById('fuera').click();
        location.href = '/final.html';
      }});
      </script>)",
                                                 ajeno()));
    servidor_.pagina("/final.html", "<!doctype html><p>final</p>");
    auto programa =
        lanzar({"--url", origen() + "/inicio.html", "--permitido", origen(), "--abrir-fuera"});

    ASSERT_TRUE(programa->esperar_linea("carga terminada " + origen() + "/final.html"));
    EXPECT_EQ(programa->lineas_que_empiezan("navegar"),
              (std::vector<std::string>{
                  "navegar " + origen() + "/inicio.html -> si",
                  "navegar " + ajeno() + "/prohibida-fuera -> no",
                  "navegar " + origen() + "/final.html -> si",
              }));
    // Nobody has written the list yet: the hand-over cannot have finished.
    EXPECT_EQ(programa->lineas_que_empiezan("fuera"), std::vector<std::string>{});
    ASSERT_TRUE(lista.soltar());
    const std::string fuera = "fuera " + ajeno() + "/prohibida-fuera -> ";
    EXPECT_TRUE(programa->esperar_linea(
        [&](const std::string& linea) { return linea.starts_with(fuera); }));
    EXPECT_EQ(rechazado_.pedidos(), std::vector<std::string>{});
}

// A page that keeps clicking links the desktop must open, while the desktop's lookup is stuck:
// the program gains no thread per address, holds only so many and says so of the rest, and goes
// on loading and answering; once the lookup comes free, the held addresses go out in order.
TEST_F(Navegacion, MuchasDireccionesHaciaUnEscritorioAtascadoNoSumanHilosYSalenEnOrden) {
    ListaAtascada lista(carpeta_);
    const std::size_t enlaces = 8 * DIRECCIONES_HACIA_FUERA;
    servidor_.retener("/seguir");
    servidor_.pagina("/inicio.html", fmt::format(R"(<!doctype html>{}<script>
      window.addEventListener('load', async () => {{
        await invocar('informe cargada');
        await fetch('/seguir');
        for (let i = 0; i < {}; ++i) {{
          const enlace = document.createElement('a');
          enlace.href = '{}/prohibida-' + i + '-';
          document.body.append(enlace);
          enlace.click();
          await decidida('/prohibida-' + i + '-');
        }}
        await invocar('informe decididas');
        location.href = '/final.html';
      }});
      </script>)",
                                                 AYUDA, enlaces, ajeno()));
    servidor_.pagina("/final.html", fmt::format(R"(<!doctype html>{}<script>
      window.addEventListener('load', () => invocar('informe final'));
      </script>)",
                                                AYUDA));
    auto programa =
        lanzar({"--url", origen() + "/inicio.html", "--permitido", origen(), "--abrir-fuera"});
    ASSERT_TRUE(programa->esperar_linea("mensaje: informe cargada"));
    const std::size_t hilos_al_cargar = hilos_de(programa->pid());
    servidor_.soltar("/seguir");

    ASSERT_TRUE(programa->esperar_linea("mensaje: informe decididas"));
    ASSERT_TRUE(programa->esperar_linea("mensaje: informe final"));
    // The hand-over's one thread, and whatever WebKit and GLib start meanwhile: never one an
    // address.
    EXPECT_LE(hilos_de(programa->pid()), hilos_al_cargar + HILOS_DE_SOBRA);
    std::vector<std::string> sin_salir;
    for (std::size_t i = DIRECCIONES_HACIA_FUERA; i < enlaces; ++i) {
        sin_salir.push_back(fmt::format(
            "no sale {}/prohibida-{}-: la fila hacia el escritorio está llena ({} esperan)",
            ajeno(), i, DIRECCIONES_HACIA_FUERA));
    }
    EXPECT_EQ(programa->lineas_que_empiezan("no sale"), sin_salir);
    EXPECT_EQ(programa->lineas_que_empiezan("fuera"), std::vector<std::string>{});

    // Whether the desktop found a handler is its own business; what matters is that each held
    // address reached it, once, in the order the page asked.
    ASSERT_TRUE(lista.soltar());
    const auto sin_resultado = [](const std::string& linea) {
        return linea.substr(0, linea.rfind(" -> "));
    };
    std::vector<std::string> salidas;
    for (std::size_t i = 0; i < DIRECCIONES_HACIA_FUERA; ++i) {
        salidas.push_back(fmt::format("fuera {}/prohibida-{}-", ajeno(), i));
    }
    ASSERT_TRUE(programa->esperar_linea(
        [&](const std::string& linea) { return sin_resultado(linea) == salidas.back(); }));
    std::vector<std::string> vistas = programa->lineas_que_empiezan("fuera");
    std::ranges::transform(vistas, vistas.begin(), sin_resultado);
    EXPECT_EQ(vistas, salidas);
    EXPECT_EQ(rechazado_.pedidos(), std::vector<std::string>{});
}

TEST_F(Navegacion, UnaEntregaAtascadaNoDetieneLaSalida) {
    ListaAtascada lista(carpeta_);
    servidor_.pagina("/inicio.html", fmt::format(R"(<!doctype html>{}
      <a id="fuera" href="{}/prohibida-fuera">ayuda</a>
      <script>
      window.addEventListener('load', async () => {{
        document.getElementById('fuera').click();
        await decidida('/prohibida-fuera');
        await invocar('salir:0');
      }});
      </script>)",
                                                 AYUDA, ajeno()));
    auto programa =
        lanzar({"--url", origen() + "/inicio.html", "--permitido", origen(), "--abrir-fuera"});
    // The hand-over is still stuck when the program leaves: it does not wait for it.
    EXPECT_EQ(programa->esperar_fin(), 0);
    EXPECT_EQ(programa->lineas_que_empiezan("fuera"), std::vector<std::string>{});
}

constexpr std::string_view SE_QUEDA =
    "ERROR La ventana caja salió de la web otra vez sin que su página llegara a cargar: la ventana "
    "se queda como está";

TEST_F(Navegacion, UnaDireccionPropiaQueSaleDeLaWebSeVuelveAAbrirTresVecesYLaVentanaSeQueda) {
    servidor_.redireccion("/inicio.html", "about:blank#fuera-de-la-web");
    auto programa =
        lanzar({"--url", origen() + "/inicio.html", "--permitido", origen(), "--registro"});
    ASSERT_TRUE(programa->esperar_linea(
        [](const std::string& linea) { return linea.ends_with(SE_QUEDA); }));
    // A fifth load would have been asked about by the time the window's web process has handled
    // what followed the line: a second start makes the program wait for that.
    auto segundo = lanzar({"--tras-lo-enviado"});
    EXPECT_EQ(segundo->esperar_fin(), 0);
    ASSERT_TRUE(programa->esperar_linea("tras lo enviado"));
    // The window's own load and three more, each sent off the web; nothing loads it again once
    // the line is written.
    auto pedidos = servidor_.pedidos();
    EXPECT_EQ(std::count(pedidos.begin(), pedidos.end(), "/inicio.html"), 4);
    EXPECT_EQ(programa->lineas_que_empiezan("navegar " + origen() + "/inicio.html -> si").size(),
              4U);
    EXPECT_EQ(programa->lineas_que_empiezan("navegar about:blank#fuera-de-la-web -> si").size(),
              4U);
}

TEST_F(Navegacion, UnaPaginaQueCargaEntreDosSalidasDeLaWebSiempreVuelve) {
    servidor_.redireccion("/a-about", "about:blank#marca-about");
    // More rounds than the cap: the page loads again before each.
    auto programa = abrir(fmt::format(R"(<!doctype html>{}<script>
      window.addEventListener('pageshow', async () => {{
        const paso = Number(sessionStorage.getItem('paso') || '0');
        await invocar('informe vuelta ' + paso + ' ' + location.pathname);
        sessionStorage.setItem('paso', String(paso + 1));
        location.href = paso < 5 ? '/a-about' : '/final.html';
      }});
      </script>)",
                                      AYUDA));
    servidor_.pagina("/final.html", "<!doctype html><p>final</p>");

    // A round that does not come back means none after it will: stop at the first.
    for (int paso = 0; paso <= 5; ++paso) {
        ASSERT_TRUE(
            programa->esperar_linea(fmt::format("mensaje: informe vuelta {} /inicio.html", paso)));
    }
    ASSERT_TRUE(programa->esperar_linea("carga terminada " + origen() + "/final.html"));
}

}  // namespace

}  // namespace caja::marco::prueba
