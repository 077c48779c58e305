// The page bridge end to end: a page served by a local HTTP server calls the command in the
// window, and reports to the server what it got back.

#include <gtest/gtest.h>

#include <algorithm>

#include "caja/tests/escritorio/entorno.hpp"

namespace caja::marco::prueba {

namespace {

// Runs each call in turn and posts "name: ok <value as JSON>" or "name: error <text>" lines.
constexpr const char* GUION_DE_LLAMADAS = R"JS(
<script>
async function probar(llamadas) {
  const lineas = [];
  for (const [nombre, comando, argumentos] of llamadas) {
    try {
      const valor = await window.vorbelCaja.invocar(comando, argumentos);
      lineas.push(nombre + ': ok ' + JSON.stringify(valor));
    } catch (error) {
      lineas.push(nombre + ': error ' + String(error));
    }
  }
  await fetch('/informe', { method: 'POST', body: lineas.join('\n') });
}
</script>
)JS";

// Splices the call list verbatim into a script, so it must be a JavaScript array literal of [name,
// command, arguments] triples; extra lands before that script, so an iframe it adds is already in
// the document. For example "[['eco', 'mensaje', { texto: 'hola' }]]" gives the single report line
// "eco: ok \"eco:hola\"".
std::string pagina_de_llamadas(const std::string& llamadas, const std::string& extra = "") {
    return std::string("<!doctype html><html><body>") + GUION_DE_LLAMADAS + extra +
           "<script>probar(" + llamadas + ");</script></body></html>";
}

using Prueba = PruebaDeEscritorio;
using namespace std::string_literals;

// The window keeps the default label "caja" and the page's origin is listed as permitted, so only
// the command name and the arguments decide each outcome.
TEST_F(Prueba, LaPaginaRecibeLaRespuestaDelManejadorOSuRechazo) {
    // A second server, so the frame's origin differs from the page's and is not in the permitted
    // list.
    ServidorHttp otro_origen;
    // The frame reports what it sees of the bridge and whether reaching its parent's function
    // threw, and which error it was.
    otro_origen.pagina("/marco.html", R"(<!doctype html><script>
      let visto = 'vorbelCaja=' + typeof window.vorbelCaja + ' webkit=' + typeof window.webkit;
      try { window.parent.vorbelCaja.invocar('mensaje', { texto: 'desde el marco' }); visto += ' padre=alcanzado'; }
      catch (error) { visto += ' padre=' + error.name; }
      fetch('/informe', { method: 'POST', body: visto });
    </script>)");
    // The cases differ from the echo case by one thing each: a rejection from the handler
    // ("fallar:" makes it reject with the rest of the text), a missing, numeric or null texto, no
    // argument object at all, a name differing only in case, and a name with a NUL inside.
    servidor_.pagina("/puente.html", pagina_de_llamadas(R"([
          ['eco', 'mensaje', { texto: 'hola' }],
          ['acentos', 'mensaje', { texto: 'Abriendo la caja…' }],
          ['rechazo del manejador', 'mensaje', { texto: 'fallar:no hay papel' }],
          ['sin texto', 'mensaje', {}],
          ['texto numero', 'mensaje', { texto: 5 }],
          ['texto nulo', 'mensaje', { texto: null }],
          ['sin argumentos', 'mensaje'],
          ['otro comando', 'Mensaje', { texto: 'hola' }],
          ['nul en el nombre', 'mensaje\u0000otro', { texto: 'nul' }],
          ['ultima', 'mensaje', { texto: 'ultima' }],
        ])",
                                                        "<iframe src=\"" + otro_origen.origen() +
                                                            "/marco.html\"></iframe>"));
    // Only servidor_'s origin is passed as permitted; otro_origen's is not.
    auto programa =
        lanzar({"--url", servidor_.origen() + "/puente.html", "--permitido", servidor_.origen()});

    auto informe = servidor_.esperar_informe();
    ASSERT_TRUE(informe);
    // The expected text holds a NUL, so it is built as a std::string literal: a plain C string
    // would end there and drop the last two lines.
    EXPECT_EQ(*informe,
              "eco: ok \"eco:hola\"\n"
              "acentos: ok \"eco:Abriendo la caja…\"\n"
              "rechazo del manejador: error no hay papel\n"
              "sin texto: error invalid args `texto` for command `mensaje`: missing field "
              "`texto`\n"
              "texto numero: error invalid args `texto` for command `mensaje`: invalid type: "
              "integer `5`, expected a string\n"
              "texto nulo: error invalid args `texto` for command `mensaje`: invalid type: null, "
              "expected a string\n"
              "sin argumentos: error invalid args `texto` for command `mensaje`: missing field "
              "`texto`\n"
              "otro comando: error command `Mensaje` not allowed\n"
              // The name is compared whole: what follows a NUL counts.
              "nul en el nombre: error command `mensaje\0otro` not allowed\n"
              "ultima: ok \"eco:ultima\""s);
    // A frame of another origin gets neither the function nor the channel, nor its parent's.
    auto del_marco = otro_origen.esperar_informe();
    // The frame's report comes through its own server, apart from the page's.
    ASSERT_TRUE(del_marco);
    EXPECT_EQ(*del_marco, "vorbelCaja=undefined webkit=undefined padre=SecurityError");

    // The message logic ran for the calls that passed the checks, and only for those: the last
    // call's line comes after any that a refused call would have left.
    ASSERT_TRUE(programa->esperar_linea("mensaje: ultima"));
    // Each line "mensaje: X" is written by the command handler only after the texto argument was
    // read, so calls refused by the permission or by bad arguments leave none.
    std::vector<std::string> mensajes;
    for (const std::string& linea : programa->lineas()) {
        if (linea.starts_with("mensaje: ")) {
            mensajes.push_back(linea);
        }
    }
    // Four calls passed: the rejection from the handler still ran the handler, since it is the
    // handler that rejects.
    EXPECT_EQ(mensajes,
              (std::vector<std::string>{"mensaje: hola", "mensaje: Abriendo la caja…",
                                        "mensaje: fallar:no hay papel", "mensaje: ultima"}));
}

// A name is compared as the page gave it, as UTF-16: not cut at a lone surrogate, never converted
// from another kind of value, and a refused name comes back capped, whatever its size.
TEST_F(Prueba, ElNombreDelComandoSeComparaTalCualLoDioLaPagina) {
    // Each call passes a value that is not the plain string "mensaje" but that a loose comparison
    // or a conversion could turn into it; conTexto records whether anything called its toString.
    servidor_.pagina("/nombres.html", R"(<!doctype html><script>
      let convertido = false;
      const conTexto = { toString() { convertido = true; return 'mensaje'; } };
      const enorme = 'x'.repeat(100 * 1024 * 1024);
      const llamadas = [
        ['sustituto suelto', 'mensaje\ud800otro'],
        ['sustituto al final', 'mensaje\udc00'],
        ['lista', ['mensaje']],
        ['objeto String', new String('mensaje')],
        ['con toString', conTexto],
        ['numero', 7],
        ['enorme', enorme],
        ['enorme con acentos', 'ñ'.repeat(300) + 'mensaje'],
      ];
      (async () => {
        const lineas = [];
        for (const [nombre, comando] of llamadas) {
          try {
            const valor = await window.vorbelCaja.invocar(comando, { texto: nombre });
            lineas.push(nombre + ': ok ' + JSON.stringify(valor));
          } catch (error) {
            // JSON keeps a lone surrogate apart from the replacement character.
            lineas.push(nombre + ': error ' + JSON.stringify(error));
          }
        }
        lineas.push('convertido: ' + convertido);
        // One call that passes, after all those refused: its line closes what they could leave.
        await window.vorbelCaja.invocar('mensaje', { texto: 'ultima' });
        await fetch('/informe', { method: 'POST', body: lineas.join('\n') });
      })();
    </script>)");
    // Launched as in the first test, so a refusal can come only from the name.
    auto programa =
        lanzar({"--url", servidor_.origen() + "/nombres.html", "--permitido", servidor_.origen()});

    // The echo keeps 256 characters of a long name and adds "…": 256 x here.
    std::string largo;
    for (int i = 0; i < 256; ++i) {
        largo += 'x';
    }
    // 256 ñ, the same count of characters though twice the bytes in UTF-8, so the cap counts
    // characters, not bytes; the trailing "mensaje" of that name falls past the cap.
    std::string acentos;
    for (int i = 0; i < 256; ++i) {
        acentos += "ñ";
    }
    auto informe = servidor_.esperar_informe();
    ASSERT_TRUE(informe);
    EXPECT_EQ(*informe,
              "sustituto suelto: error \"command `mensaje\\ud800otro` not allowed\"\n"
              "sustituto al final: error \"command `mensaje\\udc00` not allowed\"\n"
              "lista: error \"command name is not a string\"\n"
              "objeto String: error \"command name is not a string\"\n"
              "con toString: error \"command name is not a string\"\n"
              "numero: error \"command name is not a string\"\n"
              // Only the start of a long name is echoed.
              "enorme: error \"command `" +
                  largo +
                  "…` not allowed\"\n"
                  "enorme con acentos: error \"command `" +
                  acentos +
                  "…` not allowed\"\n"
                  "convertido: false");
    // The closing call is the only one that reached the handler: no refused name was let through
    // by conversion.
    ASSERT_TRUE(programa->esperar_linea("mensaje: ultima"));
    EXPECT_EQ(programa->lineas_que_empiezan("mensaje: "),
              std::vector<std::string>{"mensaje: ultima"});
}

// Each case breaks one condition of the permission the program sets: the window's label must be
// "caja", and the page's origin must be one of those given with --permitido.
TEST_F(Prueba, ElPermisoRechazaOtraVentanaYOtroOrigen) {
    struct Caso {
        const char* nombre;
        std::vector<std::string> argumentos;
    };
    // A one-call page; the same page serves both cases.
    servidor_.pagina("/puente.html", pagina_de_llamadas("[['eco', 'mensaje', { texto: 'hola' }]]"));
    const std::string url = servidor_.origen() + "/puente.html";
    // The first case keeps the origin but labels the window "otra"; the second keeps the label but
    // permits only an origin on port 1, never servidor_'s.
    const Caso casos[] = {
        {"otra etiqueta", {"--url", url, "--etiqueta", "otra", "--permitido", servidor_.origen()}},
        {"origen no listado", {"--url", url, "--permitido", "http://127.0.0.1:1"}},
    };
    // programa is ended at the end of each turn by its destructor, so every case starts a fresh
    // program and reads a fresh report.
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        auto programa = lanzar(caso.argumentos);
        auto informe = servidor_.esperar_informe();
        ASSERT_TRUE(informe);
        EXPECT_EQ(*informe, "eco: error command `mensaje` not allowed");
    }
}

// The handler holds a "retener:NAME" call until a "soltar:NAME" call, which then answers the held
// call with NAME itself, so the page decides the order of answers by events alone.
TEST_F(Prueba, LasLlamadasSolapadasVuelvenEnElOrdenDeSusRespuestas) {
    // orden gets each value as its call settles; the "soltar" calls go straight to invocar and are
    // not pushed. The large text ends in a quote, a backslash and a newline to check that encoding
    // keeps them.
    servidor_.pagina("/solapadas.html", R"(<!doctype html><script>
      const orden = [];
      const llamar = (texto) => window.vorbelCaja.invocar('mensaje', { texto })
        .then((valor) => orden.push(valor));
      (async () => {
        // Two calls held by the handler do not keep the ones after them waiting, and each comes
        // back when it is answered: the one let go first first.
        const retenidas = [llamar('retener:lenta'), llamar('retener:media')];
        const inmediatas = [];
        for (let i = 0; i < 20; ++i) inmediatas.push(llamar('r' + i));
        await Promise.all(inmediatas);
        await window.vorbelCaja.invocar('mensaje', { texto: 'soltar:media' });
        await retenidas[1];
        await window.vorbelCaja.invocar('mensaje', { texto: 'soltar:lenta' });
        await retenidas[0];
        // A call the size of a large ticket to print goes and comes back whole.
        const grande = '\u00f1'.repeat(700000) + '"\\\n';
        const eco = await window.vorbelCaja.invocar('mensaje', { texto: grande });
        orden.push('grande ' + (eco === 'eco:' + grande));
        await fetch('/informe', { method: 'POST', body: orden.join(',') });
      })();
    </script>)");
    // Launched with its own origin permitted, as the page calls the handler from that origin.
    auto programa = lanzar(
        {"--url", servidor_.origen() + "/solapadas.html", "--permitido", servidor_.origen()});
    auto informe = servidor_.esperar_informe();
    ASSERT_TRUE(informe);
    // The twenty immediate echoes come first, "eco:r0" to "eco:r19", then "media" before "lenta"
    // as they were let go, then the large call's check.
    std::string esperado;
    for (int i = 0; i < 20; ++i) {
        esperado += "eco:r" + std::to_string(i) + ",";
    }
    esperado += "media,lenta,grande true";
    EXPECT_EQ(*informe, esperado);
}

// A popup runs in its opener's web process and gets the bridge's function too, but it is not the
// window "caja": whatever origin it shows, however it got there, its calls are refused before the
// handler. So are calls the opener makes through the popup's function.
TEST_F(Prueba, LasEmergentesNoLleganAlManejador) {
    // A second origin the popups pass through before landing on servidor_'s page.
    ServidorHttp otro_origen;
    // Reports go to this origin's /informe by absolute address, so a popup on any page still
    // reports to servidor_.
    const std::string origen = servidor_.origen();
    // Each popup calls and reports what it got, named by its query (or by the opener).
    const std::string llamar_e_informar =
        R"JS(
      async function llamarEInformar(nombre, puente) {
        let visto;
        try {
          visto = 'ok ' + await puente.invocar('mensaje', { texto: 'emergente ' + nombre });
        } catch (error) {
          visto = 'error ' + String(error);
        }
        await fetch(')JS" +
        origen + R"JS(/informe', { method: 'POST', body: nombre + ': ' + visto });
      }
    )JS";
    // The popup names itself by its query: "?directa" reports as "directa".
    servidor_.pagina("/emergente-permitida.html",
                     "<!doctype html><script>" + llamar_e_informar +
                         "llamarEInformar(location.search.slice(1), window.vorbelCaja);</script>");
    // A popup that starts on the other origin and is redirected by the server to the permitted
    // page.
    otro_origen.redireccion("/redirigir-permitida",
                            origen + "/emergente-permitida.html?redirigida");
    // A popup that starts on the other origin and navigates itself back to the permitted page by
    // script.
    otro_origen.pagina("/ida-permitida.html", "<!doctype html><script>location.href = '" + origen +
                                                  "/emergente-permitida.html?devuelta';</script>");
    // The program permits a new window only when its address contains "permitida", so every
    // address opened here has that text and each popup opens.
    servidor_.pagina("/abre.html", "<!doctype html><script>" + llamar_e_informar + R"JS(
      window.open('/emergente-permitida.html?directa');
      window.open(')JS" + otro_origen.origen() +
                                       R"JS(/redirigir-permitida');
      window.open(')JS" + otro_origen.origen() +
                                       R"JS(/ida-permitida.html');
      // An about:blank popup that its opener writes into has the opener's address.
      const escrita = window.open('about:blank#permitida');
      escrita.document.write('<script>' + llamarEInformar.toString() +
                             'llamarEInformar("escrita", window.vorbelCaja);<\/script>');
      escrita.document.close();
      llamarEInformar('por la abridora', escrita.vorbelCaja);
    </script>)JS");
    // Only servidor_'s origin is permitted, the one every popup ends on.
    auto programa = lanzar({"--url", origen + "/abre.html", "--permitido", origen});

    // Five reports: directa, redirigida, devuelta, escrita and por la abridora; an assertion on a
    // missing one prints those already in.
    std::vector<std::string> informes;
    for (int i = 0; i < 5; ++i) {
        auto informe = servidor_.esperar_informe();
        ASSERT_TRUE(informe) << ::testing::PrintToString(informes);
        informes.push_back(*informe);
    }
    // The popups run independently, so the reports arrive in no fixed order and are sorted before
    // comparing.
    std::sort(informes.begin(), informes.end());
    EXPECT_EQ(informes, (std::vector<std::string>{
                            "devuelta: error command `mensaje` not allowed",
                            "directa: error command `mensaje` not allowed",
                            "escrita: error command `mensaje` not allowed",
                            "por la abridora: error command `mensaje` not allowed",
                            "redirigida: error command `mensaje` not allowed",
                        }));
}

// A document that sets document.domain, even to its own host, can be scripted by frames of other
// ports or subdomains that set it too; from then on nothing it sends is surely its own. However it
// makes the assignment. One window goes through the cases, each in a fresh document of its own.
TEST_F(Prueba, UnDocumentoQueAsignaSuDominioNoPuedeLlamar) {
    // One case per way of assigning document.domain; every frame assigns the same domain as its
    // page.
    struct Caso {
        const char* nombre;
        // The frame's host, and the page's assignment (the frame assigns the same domain).
        const char* host_del_marco;
        const char* dominio;
        const char* asignacion;
    };
    // The first case shortens the domain; the rest keep the page's own host and vary how the
    // assignment is made.
    const std::vector<Caso> casos = {
        {"un dominio mas corto", "marco.localhost", "localhost", "document.domain = DOMINIO;"},
        {"su propio host", "caja.localhost", "caja.localhost", "document.domain = DOMINIO;"},
        {"con el setter de otro documento", "caja.localhost", "caja.localhost", R"(
           const vacio = document.createElement('iframe');
           document.documentElement.appendChild(vacio);
           Object.getOwnPropertyDescriptor(vacio.contentWindow.Document.prototype, 'domain')
             .set.call(document, DOMINIO);)"},
        {"borrando lo que quede en el documento", "caja.localhost", "caja.localhost", R"(
           Object.prototype.configurable = true;
           Object.prototype.writable = true;
           document.domain = DOMINIO;
           for (const clave of Reflect.ownKeys(document)) {
             try { Object.defineProperty(document, clave, { value: undefined }); } catch (e) {}
             delete document[clave];
           })"},
    };
    // Frames come from another server, on another port, so they differ in origin from the page
    // even on the same host.
    ServidorHttp otro_origen;
    // The page's server is reached as caja.localhost, and that origin is the permitted one.
    const std::string origen = servidor_.origen_en("caja.localhost");
    // Pages are chained: page N goes to page N+1 once its frame has reported, and the last page
    // goes nowhere, so one window runs all cases in order.
    for (std::size_t numero = 0; numero < casos.size(); ++numero) {
        const Caso& caso = casos[numero];
        const std::string dominio = std::string("const DOMINIO = '") + caso.dominio + "';";
        // For the last case the next page is the JavaScript null, which stops the chain.
        const std::string siguiente = numero + 1 < casos.size()
                                          ? "'/dominio-" + std::to_string(numero + 1) + ".html'"
                                          : "null";
        // The page calls once before assigning, waits for its frame to be ready, assigns, calls
        // again, and only then lets the frame call through it.
        servidor_.pagina("/dominio-" + std::to_string(numero) + ".html",
                         R"(<!doctype html><title>Caja</title><script>
          )" + dominio + R"(
          const llamar = (texto) => window.vorbelCaja.invocar('mensaje', { texto })
            .then((valor) => 'ok ' + valor, (error) => 'error ' + error);
          const delMarco = (aviso) => new Promise((listo) => window.addEventListener('message',
            (evento) => { if (evento.data === aviso) listo(); }));
          const marcoListo = delMarco('marco listo');
          const marcoHecho = delMarco('marco hecho');
          (async () => {
            const antes = await llamar('antes');
            await marcoListo;
            )" + caso.asignacion +
                             R"(
            const despues = await llamar('despues');
            document.getElementById('marco').contentWindow.postMessage('adelante', '*');
            await fetch('/informe', { method: 'POST', body: 'antes: ' + antes + '\ndespues: ' + despues });
            // The next case once the frame has reported too.
            await marcoHecho;
            const siguiente = )" +
                             siguiente + R"(;
            if (siguiente) location.href = siguiente;
          })();
        </script><iframe id="marco" src=")" +
                             otro_origen.origen_en(caso.host_del_marco) + "/marco-" +
                             std::to_string(numero) + R"(.html"></iframe>)");
        // The frame assigns the same domain, then, on "adelante", reads its parent's title and
        // calls the parent's function.
        otro_origen.pagina("/marco-" + std::to_string(numero) + ".html",
                           R"(<!doctype html><script>
          )" + dominio + R"(
          document.domain = DOMINIO;
          window.addEventListener('message', async (evento) => {
            if (evento.data !== 'adelante') return;
            // The frame reaches into its parent's document: the same origin-domain now.
            let visto = 'titulo=' + parent.document.title;
            try {
              visto += ' ok ' + await parent.vorbelCaja.invocar('mensaje', { texto: 'desde el marco' });
            } catch (error) {
              visto += ' error ' + String(error);
            }
            await fetch('/informe', { method: 'POST', body: visto });
            parent.postMessage('marco hecho', '*');
          });
          parent.postMessage('marco listo', '*');
        </script>)");
    }
    // The window starts at the first page of the chain.
    auto programa = lanzar({"--url", origen + "/dominio-0.html", "--permitido", origen});

    // Reports come in case order, as each page leaves only after its frame has reported; the title
    // seen shows the frame could script the page, and still its call is refused.
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(servidor_.esperar_informe(),
                  "antes: ok eco:antes\ndespues: error command `mensaje` not allowed");
        EXPECT_EQ(otro_origen.esperar_informe(), "titulo=Caja error command `mensaje` not allowed");
    }
}

// document.open() keeps the document but drops its listeners: calls made before it and after it
// settle all the same.
TEST_F(Prueba, LasLlamadasSeAsientanTrasDocumentOpen) {
    // Called by a script the parser runs, document.open() does nothing: it runs once loaded.
    servidor_.pagina("/abierta.html", R"(<!doctype html><script>
      window.addEventListener('load', () => {
        window.antes = window.vorbelCaja.invocar('mensaje', { texto: 'retener:antes' });
        document.open();
        document.write(`<script>
          (async () => {
            const despues = window.vorbelCaja.invocar('mensaje', { texto: 'despues' });
            await window.vorbelCaja.invocar('mensaje', { texto: 'soltar:antes' });
            const valores = await Promise.all([window.antes, despues]);
            await fetch('/informe', { method: 'POST', body: valores.join(' ') });
          })();
        <\/script>`);
        document.close();
      });
    </script>)");
    // The held "antes" call is answered with its name "antes" once "soltar:antes" lets it go,
    // after document.open() ran.
    auto programa =
        lanzar({"--url", servidor_.origen() + "/abierta.html", "--permitido", servidor_.origen()});
    EXPECT_EQ(servidor_.esperar_informe(), "antes eco:despues");
}

// An answer that comes back once the window shows another document goes nowhere: not to the new
// document's calls, whichever number they have.
TEST_F(Prueba, UnaRespuestaNoLlegaAUnDocumentoPosterior) {
    // The old page holds a call and leaves at once, so its answer can come only after the window
    // shows another document.
    servidor_.pagina("/vieja.html", R"(<!doctype html><script>
      window.vorbelCaja.invocar('mensaje', { texto: 'retener:vieja' });
      location.href = '/nueva.html';
    </script>)");
    // Letting "vieja" go still answers "ok", as it was held; its answer must not settle the new
    // document's held call, which settles only on its own "soltar:nueva".
    servidor_.pagina("/nueva.html", R"(<!doctype html><script>
      (async () => {
        const nueva = window.vorbelCaja.invocar('mensaje', { texto: 'retener:nueva' });
        const soltada = await window.vorbelCaja.invocar('mensaje', { texto: 'soltar:vieja' });
        await window.vorbelCaja.invocar('mensaje', { texto: 'soltar:nueva' });
        await fetch('/informe', { method: 'POST', body: soltada + ' ' + await nueva });
      })();
    </script>)");
    // The window starts on the old page and moves to the new one by script.
    auto programa =
        lanzar({"--url", servidor_.origen() + "/vieja.html", "--permitido", servidor_.origen()});
    // "ok" from the old call's release, then "nueva" from the new document's own call.
    EXPECT_EQ(servidor_.esperar_informe(), "ok nueva");
}

// A page that goes into the back/forward cache with a call under way finds it settled when it
// comes back: the answer that came while another page showed is kept for it.
TEST_F(Prueba, UnaLlamadaSeAsientaAunqueSuPaginaPaseLaCacheDeRegreso) {
    // sessionStorage marks the first visit, so a page loaded anew, rather than restored, reports
    // that it was reloaded instead of a result.
    servidor_.pagina("/ida.html", R"(<!doctype html><script>
      const llamar = (texto) => window.vorbelCaja.invocar('mensaje', { texto });
      if (sessionStorage.getItem('ida')) {
        fetch('/informe', { method: 'POST', body: 'la página volvió a cargarse' });
      } else {
        sessionStorage.setItem('ida', '1');
        const retenida = llamar('retener:ida');
        window.addEventListener('pageshow', async (evento) => {
          if (!evento.persisted) return;
          // A settled call wins the race against a round trip started after the return.
          const visto = await Promise.race([
            retenida.then((valor) => 'ok ' + valor, (error) => 'error ' + error),
            llamar('eco').then(() => 'sin asentar'),
          ]);
          await fetch('/informe', { method: 'POST', body: visto });
        });
        window.addEventListener('load', () => setTimeout(() => { location.href = '/otra.html'; }));
      }
    </script>)");
    // The other page lets the held call go, then goes back, which restores the first page from the
    // cache.
    servidor_.pagina("/otra.html", R"(<!doctype html><script>
      (async () => {
        await window.vorbelCaja.invocar('mensaje', { texto: 'soltar:ida' });
        history.back();
      })();
    </script>)");
    // The window starts on the page that holds its call.
    auto programa =
        lanzar({"--url", servidor_.origen() + "/ida.html", "--permitido", servidor_.origen()});
    EXPECT_EQ(servidor_.esperar_informe(), "ok ida");
}

// A function kept from a document the window no longer shows sends nothing, and its call is
// refused rather than left waiting.
TEST_F(Prueba, LaFuncionDeUnDocumentoAnteriorRechazaSinEnviar) {
    // The popup's address contains "permitida", so the program lets it open; it keeps the old
    // document's function past that document's navigation.
    servidor_.pagina("/vieja.html", R"(<!doctype html><script>
      const guardiana = window.open('about:blank#permitida', 'permitida');
      guardiana.guardada = window.vorbelCaja.invocar;
      location.href = '/nueva.html';
    </script>)");
    // The race puts the old function's call against a call of the new document's own function,
    // sent after it.
    servidor_.pagina("/nueva.html", R"(<!doctype html><script>
      (async () => {
        // The popup of that name is found, not opened again.
        const guardada = window.open('', 'permitida').guardada;
        const visto = await Promise.race([
          guardada('mensaje', { texto: 'vieja' }).then((v) => 'ok ' + v, (e) => 'error ' + e),
          window.vorbelCaja.invocar('mensaje', { texto: 'nueva' }).then(() => 'sin asentar'),
        ]);
        await fetch('/informe', { method: 'POST', body: visto });
      })();
    </script>)");
    // The window starts on the old page, which opens the popup and leaves.
    auto programa =
        lanzar({"--url", servidor_.origen() + "/vieja.html", "--permitido", servidor_.origen()});
    // The race is won by the refusal, with the text the bridge gives for a function of a document
    // no longer shown.
    EXPECT_EQ(servidor_.esperar_informe(), "error the window shows another document now");
    // The new document's call was sent after the old function's: once it is here, so would be.
    ASSERT_TRUE(programa->esperar_linea("mensaje: nueva"));
    // The old function's call never reached the handler, as no line carries its text.
    for (const std::string& linea : programa->lineas()) {
        EXPECT_NE(linea, "mensaje: vieja");
    }
}

}  // namespace

}  // namespace caja::marco::prueba
