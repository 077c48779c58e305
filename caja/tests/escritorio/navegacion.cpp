// The window's own navigations, tried as a hostile site would: a site the hook refuses (its
// paths hold "/prohibida") on another loopback host must receive nothing, whatever road leads
// there, and the point of sale must stay or come back.

#include <signal.h>

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "caja/tests/escritorio/entorno.hpp"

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

}  // namespace

}  // namespace caja::marco::prueba
