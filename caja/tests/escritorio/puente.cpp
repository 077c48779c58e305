// The page bridge end to end: a page served by a local HTTP server calls the command in the
// window, and reports to the server what it got back.

#include <gtest/gtest.h>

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

std::string pagina_de_llamadas(const std::string& llamadas, const std::string& extra = "") {
    return std::string("<!doctype html><html><body>") + GUION_DE_LLAMADAS + extra +
           "<script>probar(" + llamadas + ");</script></body></html>";
}

using Prueba = PruebaDeEscritorio;

TEST_F(Prueba, LaPaginaRecibeLaRespuestaDelManejadorOSuRechazo) {
    ServidorHttp otro_origen;
    otro_origen.pagina("/marco.html", R"(<!doctype html><script>
      let visto = 'vorbelCaja=' + typeof window.vorbelCaja + ' webkit=' + typeof window.webkit;
      try { window.parent.vorbelCaja.invocar('mensaje', { texto: 'desde el marco' }); visto += ' padre=alcanzado'; }
      catch (error) { visto += ' padre=' + error.name; }
      fetch('/informe', { method: 'POST', body: visto });
    </script>)");
    servidor_.pagina("/puente.html", pagina_de_llamadas(R"([
          ['eco', 'mensaje', { texto: 'hola' }],
          ['acentos', 'mensaje', { texto: 'Abriendo la caja…' }],
          ['rechazo del manejador', 'mensaje', { texto: 'fallar:no hay papel' }],
          ['sin texto', 'mensaje', {}],
          ['texto numero', 'mensaje', { texto: 5 }],
          ['texto nulo', 'mensaje', { texto: null }],
          ['sin argumentos', 'mensaje'],
          ['otro comando', 'Mensaje', { texto: 'hola' }],
        ])",
                                                        "<iframe src=\"" + otro_origen.origen() +
                                                            "/marco.html\"></iframe>"));
    auto programa =
        lanzar({"--url", servidor_.origen() + "/puente.html", "--permitido", servidor_.origen()});

    auto informe = servidor_.esperar_informe();
    ASSERT_TRUE(informe);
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
              "otro comando: error command `Mensaje` not allowed");
    // A frame of another origin gets neither the function nor the channel, nor its parent's.
    auto del_marco = otro_origen.esperar_informe();
    ASSERT_TRUE(del_marco);
    EXPECT_EQ(*del_marco, "vorbelCaja=undefined webkit=undefined padre=SecurityError");

    // The message logic ran for the calls that passed the checks, and only for those.
    std::vector<std::string> mensajes;
    for (const std::string& linea : programa->lineas()) {
        if (linea.starts_with("mensaje: ")) {
            mensajes.push_back(linea);
        }
    }
    EXPECT_EQ(mensajes, (std::vector<std::string>{"mensaje: hola", "mensaje: Abriendo la caja…",
                                                  "mensaje: fallar:no hay papel"}));
}

TEST_F(Prueba, ElPermisoRechazaOtraVentanaYOtroOrigen) {
    struct Caso {
        const char* nombre;
        std::vector<std::string> argumentos;
    };
    servidor_.pagina("/puente.html", pagina_de_llamadas("[['eco', 'mensaje', { texto: 'hola' }]]"));
    const std::string url = servidor_.origen() + "/puente.html";
    const Caso casos[] = {
        {"otra etiqueta", {"--url", url, "--etiqueta", "otra", "--permitido", servidor_.origen()}},
        {"origen no listado", {"--url", url, "--permitido", "http://127.0.0.1:1"}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        auto programa = lanzar(caso.argumentos);
        auto informe = servidor_.esperar_informe();
        ASSERT_TRUE(informe);
        EXPECT_EQ(*informe, "eco: error command `mensaje` not allowed");
    }
}

TEST_F(Prueba, LasLlamadasSolapadasVuelvenEnElOrdenDeSusRespuestas) {
    servidor_.pagina("/solapadas.html", R"(<!doctype html><script>
      const orden = [];
      const llamar = (texto) => window.vorbelCaja.invocar('mensaje', { texto })
        .then((valor) => orden.push(valor));
      const llamadas = [llamar('retener:1500:lenta'), llamar('retener:500:media')];
      for (let i = 0; i < 20; ++i) llamadas.push(llamar('r' + i));
      Promise.all(llamadas).then(async () => {
        // A call the size of a large ticket to print goes and comes back whole.
        const grande = '\u00f1'.repeat(700000) + '"\\\n';
        const eco = await window.vorbelCaja.invocar('mensaje', { texto: grande });
        orden.push('grande ' + (eco === 'eco:' + grande));
        await fetch('/informe', { method: 'POST', body: orden.join(',') });
      });
    </script>)");
    auto programa = lanzar(
        {"--url", servidor_.origen() + "/solapadas.html", "--permitido", servidor_.origen()});
    auto informe = servidor_.esperar_informe();
    ASSERT_TRUE(informe);
    std::string esperado;
    for (int i = 0; i < 20; ++i) {
        esperado += "eco:r" + std::to_string(i) + ",";
    }
    esperado += "media,lenta,grande true";
    EXPECT_EQ(*informe, esperado);
}

}  // namespace

}  // namespace caja::marco::prueba
