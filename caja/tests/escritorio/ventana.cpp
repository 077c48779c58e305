// Windows of the desktop layer under a window manager: requests and queries from worker threads,
// the close request, the page-load, navigation and new-window hooks.

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>
#include <boost/asio/ip/tcp.hpp>

#include "caja/tests/escritorio/entorno.hpp"
#include "impresora/tests/red/autoridad_de_prueba.hpp"

namespace caja::marco::prueba {

namespace {

using Prueba = PruebaDeEscritorio;

// Each step sends a request with 'pedir:' and then a query with 'hasta:' for the state it expects;
// the report shows every query answered with all three flags. After 'cerrar' the window is hidden,
// not gone, since 'mostrar' makes it visible again.
TEST_F(Prueba, LasSolicitudesYConsultasDeUnHiloAjenoLleganALaVentana) {
    servidor_.pagina("/ventana.html", R"(<!doctype html><script>
      const llamar = (texto) => window.vorbelCaja.invocar('mensaje', { texto });
      (async () => {
        const pasos = [
          ['inicio', null, 'visible=true'],
          ['maximizada', 'maximizar', 'maximizada=true'],
          ['restaurada', 'desmaximizar', 'maximizada=false'],
          ['minimizada', 'minimizar', 'minimizada=true'],
          ['devuelta', 'desminimizar', 'minimizada=false'],
          ['cerrada', 'cerrar', 'visible=false'],
          ['mostrada', 'mostrar', 'visible=true'],
        ];
        const lineas = [];
        for (const [nombre, solicitud, esperado] of pasos) {
          const hecho = solicitud ? await llamar('pedir:' + solicitud) : 'ok';
          lineas.push(nombre + ' ' + hecho + ' ' + await llamar('hasta:' + esperado));
        }
        await fetch('/informe', { method: 'POST', body: lineas.join('\n') });
      })();
    </script>)");
    // --permitido gives the server's origin the bridge; without it the page's calls would not
    // reach the window.
    auto programa =
        lanzar({"--url", servidor_.origen() + "/ventana.html", "--permitido", servidor_.origen()});
    auto informe = servidor_.esperar_informe();
    ASSERT_TRUE(informe);
    EXPECT_EQ(*informe,
              "inicio ok visible=true minimizada=false maximizada=false\n"
              "maximizada ok visible=true minimizada=false maximizada=true\n"
              "restaurada ok visible=true minimizada=false maximizada=false\n"
              "minimizada ok visible=true minimizada=true maximizada=false\n"
              "devuelta ok visible=true minimizada=false maximizada=false\n"
              "cerrada ok visible=false minimizada=false maximizada=false\n"
              "mostrada ok visible=true minimizada=false maximizada=false");
    // The close request reached the listener, which kept the window and hid it; the program
    // said so before it took the request to show the window again, and only once.
    ASSERT_TRUE(programa->esperar_linea("mensaje: pedir:mostrar"));
    // A vector with exactly one line: a second close notice would fail it.
    EXPECT_EQ(programa->lineas_que_empiezan("cierre pedido"),
              std::vector<std::string>{"cierre pedido"});
}

// One page drives the new-window, navigation and load hooks in turn, and the program's output
// lines are then compared in order.
TEST_F(Prueba, LosGanchosDeCargaNavegacionYVentanaNuevaDecidenYAvisan) {
    const std::string origen = servidor_.origen();
    servidor_.pagina("/inicio.html", R"(<!doctype html><script>
      const informar = (texto) => fetch('/informe', { method: 'POST', body: texto });
      (async () => {
        const cual = (ventana) => ventana === null ? 'null' : 'ventana';
        await informar('permitida ' + cual(window.open('/emergente-permitida.html')) +
                       ' negada ' + cual(window.open('/emergente-negada.html')));
        location.href = '/prohibida.html';
        // The hook refuses it before it is requested; the page stays. The refused navigation
        // still stops the page's loads until it has failed: the page speaks through the bridge.
        await window.vorbelCaja.invocar('mensaje', { texto: 'navegacion:/prohibida' });
        await window.vorbelCaja.invocar('mensaje', { texto: 'sigo en ' + location.pathname });
        location.href = '/segunda.html';
      })();
    </script>)");
    servidor_.pagina("/emergente-permitida.html", "<!doctype html><p>emergente</p>");
    servidor_.pagina("/emergente-negada.html", "<!doctype html><p>negada</p>");
    servidor_.pagina("/prohibida.html", "<!doctype html><p>prohibida</p>");
    // The sessionStorage flag makes the page reload exactly once; the flag lasts through the
    // reload, so the second load takes the else branch and posts the report.
    servidor_.pagina("/segunda.html", R"(<!doctype html><script>
      if (!sessionStorage.getItem('recargada')) {
        sessionStorage.setItem('recargada', 'si');
        location.reload();
      } else {
        fetch('/informe', { method: 'POST', body: 'segunda recargada' });
      }
    </script>)");
    auto programa = lanzar({"--url", origen + "/inicio.html", "--permitido", origen});

    // window.open returns a window for the allowed popup and null for the denied one.
    EXPECT_EQ(servidor_.esperar_informe(), "permitida ventana negada null");
    // The page still answers from /inicio.html after the refused navigation.
    EXPECT_TRUE(programa->esperar_linea("mensaje: sigo en /inicio.html"));
    EXPECT_EQ(servidor_.esperar_informe(), "segunda recargada");
    // Both loads of the second page have finished (the reload's report comes before its end).
    ASSERT_TRUE(programa->esperar_linea("carga terminada " + origen + "/segunda.html"));
    ASSERT_TRUE(programa->esperar_linea("carga terminada " + origen + "/segunda.html"));
    // The allowed popup opened and loaded on its own; the denied one never asked for its page.
    EXPECT_TRUE(servidor_.esperar_pedido("/emergente-permitida.html"));
    auto pedidos = servidor_.pedidos();
    // Zero requests for /prohibida.html show that the hook refused it before anything went out on
    // the network.
    EXPECT_EQ(std::count(pedidos.begin(), pedidos.end(), "/emergente-permitida.html"), 1);
    EXPECT_EQ(std::count(pedidos.begin(), pedidos.end(), "/emergente-negada.html"), 0);
    EXPECT_EQ(std::count(pedidos.begin(), pedidos.end(), "/prohibida.html"), 0);

    EXPECT_EQ(programa->lineas_que_empiezan("ventana nueva"),
              (std::vector<std::string>{
                  "ventana nueva " + origen + "/emergente-permitida.html -> permitida",
                  "ventana nueva " + origen + "/emergente-negada.html -> denegada",
              }));
    // /segunda.html is asked about twice, once for the navigation and once for the reload; the
    // popups appear only among the new-window lines.
    EXPECT_EQ(programa->lineas_que_empiezan("navegar"),
              (std::vector<std::string>{
                  "navegar " + origen + "/inicio.html -> si",
                  "navegar " + origen + "/prohibida.html -> no",
                  "navegar " + origen + "/segunda.html -> si",
                  "navegar " + origen + "/segunda.html -> si",
              }));
    // One start and one finish per document that replaced the one before, the reload too; the
    // cancelled navigation loaded nothing.
    EXPECT_EQ(programa->lineas_que_empiezan("carga"),
              (std::vector<std::string>{
                  "carga iniciada " + origen + "/inicio.html",
                  "carga terminada " + origen + "/inicio.html",
                  "carga iniciada " + origen + "/segunda.html",
                  "carga terminada " + origen + "/segunda.html",
                  "carga iniciada " + origen + "/segunda.html",
                  "carga terminada " + origen + "/segunda.html",
              }));
}

// A loopback port that refuses connections: bound, so nobody else takes it, but not listening.
class PuertoCerrado {
  public:
    // Bound to an ephemeral port but never listening, so a connection to it is refused.
    PuertoCerrado() : socket_(io_) {
        socket_.open(boost::asio::ip::tcp::v4());
        socket_.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
    }
    std::string origen() const {
        return "http://127.0.0.1:" + std::to_string(socket_.local_endpoint().port());
    }

  private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_;
};

// Three refused destinations that would each fail in a different way (connection refused, a name
// that does not resolve, a failed TLS handshake), plus an allowed one that fails to load.
TEST_F(Prueba, UnSitioQueNoRespondeSePreguntaAntesYSiSeRechazaLaPaginaQueda) {
    const std::string origen = servidor_.origen();
    PuertoCerrado cerrado;
    const std::string rechazada = cerrado.origen() + "/prohibida-rechazada";
    // .invalid is a reserved top-level domain, so the name never resolves.
    const std::string sin_nombre = "http://nadie.invalid/prohibida-sin-nombre";
    // The iframe points at the closed port too; the expected navigation lines show that the
    // frame's load never reaches the hook.
    const std::string marco = cerrado.origen() + "/prohibida-en-marco";
    // A certificate from an authority the browser does not know: the TLS handshake fails.
    impresora::pruebas::AutoridadDePrueba autoridad;
    // Port and address keep their defaults; only the certificate and the key are set.
    ServidorHttp desconocido({.certificado = autoridad.certificado_servidor().string(),
                              .llave = autoridad.clave_servidor().string()});
    const std::string sin_tls = desconocido.origen() + "/prohibida-sin-tls";
    const std::string caida = desconocido.origen() + "/caida-permitida";
    // Doubled braces are literal JavaScript braces for fmt; the arguments fill the five {} in
    // order: marco, rechazada, sin_nombre, sin_tls, caida.
    servidor_.pagina("/inicio.html", fmt::format(R"(<!doctype html>
      <iframe src="{}"></iframe>
      <script>
      const invocar = (texto) => window.vorbelCaja.invocar('mensaje', {{ texto }});
      window.addEventListener('load', async () => {{
        for (const [url, marca] of [['{}', '/prohibida-rechazada'],
                                    ['{}', '/prohibida-sin-nombre'],
                                    ['{}', '/prohibida-sin-tls']]) {{
          location.href = url;
          await invocar('navegacion:' + marca);
          await invocar('informe ' + marca + ' ' + location.href + ' ' + await invocar('sigo'));
        }}
        location.href = '{}';
      }});
    </script>)",
                                                 marco, rechazada, sin_nombre, sin_tls, caida));
    auto programa = lanzar({"--url", origen + "/inicio.html", "--permitido", origen});

    // Refused: the window kept its document, whose page still answers through the bridge.
    for (const char* marca :
         {"/prohibida-rechazada", "/prohibida-sin-nombre", "/prohibida-sin-tls"}) {
        // Each report shows location.href still at /inicio.html and the bridge answering 'sigo'
        // with "eco:sigo".
        EXPECT_TRUE(programa->esperar_linea(
            fmt::format("mensaje: informe {} {}/inicio.html eco:sigo", marca, origen)));
    }
    // Allowed: WebKit's error page, as for any failed load.
    ASSERT_TRUE(programa->esperar_linea("carga terminada " + caida));

    // Each address was asked about once; the frame's never.
    EXPECT_EQ(programa->lineas_que_empiezan("navegar"),
              (std::vector<std::string>{
                  "navegar " + origen + "/inicio.html -> si",
                  "navegar " + rechazada + " -> no",
                  "navegar " + sin_nombre + " -> no",
                  "navegar " + sin_tls + " -> no",
                  "navegar " + caida + " -> si",
              }));
    // Only two documents loaded: the start page and the error page of the allowed address; the
    // refused addresses and the iframe add no load lines.
    EXPECT_EQ(programa->lineas_que_empiezan("carga"),
              (std::vector<std::string>{
                  "carga iniciada " + origen + "/inicio.html",
                  "carga terminada " + origen + "/inicio.html",
                  "carga iniciada " + caida,
                  "carga terminada " + caida,
              }));
}

TEST_F(Prueba, UnaNavegacionRechazadaNoLlegaAlServidorAunqueLaPaginaLaDetenga) {
    const std::string origen = servidor_.origen();
    // Held, so a request that did reach the server would wait there instead of being answered.
    servidor_.retener("/prohibida-detenida");
    // The five bridge calls let the refused navigation run its course before window.stop().
    servidor_.pagina("/inicio.html", R"(<!doctype html><script>
      const invocar = (texto) => window.vorbelCaja.invocar('mensaje', { texto });
      (async () => {
        location.href = '/prohibida-detenida';
        // The page can fetch nothing while its navigation sets off; the bridge still answers.
        for (let vuelta = 0; vuelta < 5; ++vuelta) {
          await invocar('esperar');
        }
        window.stop();
        await invocar('informe ' + location.href + ' ' + await invocar('sigo'));
        location.href = '/segunda.html';
      })();
    </script>)");
    servidor_.pagina("/segunda.html", "<!doctype html><p>segunda</p>");
    auto programa = lanzar({"--url", origen + "/inicio.html", "--permitido", origen});

    // The hook refused the address before it was requested: the server never saw it, and the
    // page's own stop changes nothing.
    EXPECT_TRUE(programa->esperar_linea("mensaje: informe " + origen + "/inicio.html eco:sigo"));
    ASSERT_TRUE(programa->esperar_linea("carga terminada " + origen + "/segunda.html"));
    // The page's stop changes none of the decisions: the address was asked about once and refused.
    EXPECT_EQ(programa->lineas_que_empiezan("navegar"),
              (std::vector<std::string>{
                  "navegar " + origen + "/inicio.html -> si",
                  "navegar " + origen + "/prohibida-detenida -> no",
                  "navegar " + origen + "/segunda.html -> si",
              }));
    auto pedidos = servidor_.pedidos();
    // A request is logged before any hold, so a count of zero means it was never sent at all.
    EXPECT_EQ(std::count(pedidos.begin(), pedidos.end(), "/prohibida-detenida"), 0);
}

}  // namespace

}  // namespace caja::marco::prueba
