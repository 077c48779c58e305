// The process around the window: single instance, start at login, exit codes and restart, the
// profile's lock file and the application's own page.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "caja/src/marco/perfil.hpp"
#include "caja/src/marco/proceso.hpp"
#include "caja/tests/escritorio/entorno.hpp"
#include "caja/tests/escritorio/programa.hpp"

namespace caja::marco::prueba {

namespace {

using Prueba = PruebaDeEscritorio;

std::string leer(const std::filesystem::path& ruta) {
    std::ifstream archivo(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(archivo), std::istreambuf_iterator<char>()};
}

// Whether another process holds the exclusive lock on the file.
bool bloqueado_por_otro(const std::filesystem::path& ruta) {
    int descriptor = ::open(ruta.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    bool bloqueado = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    ::close(descriptor);
    return bloqueado;
}

bool empieza(const std::string& linea, const std::string& inicio) {
    return linea.starts_with(inicio);
}

TEST_F(Prueba, UnSegundoArranqueEntregaSusArgumentosYTerminaConCero) {
    auto primero = lanzar({});
    ASSERT_TRUE(primero->esperar_linea([](const std::string& l) { return empieza(l, "listo"); }));

    std::filesystem::path otra_carpeta = carpeta_ / "otra carpeta";
    std::filesystem::create_directories(otra_carpeta);
    auto segundo = lanzar({"--escondida", "un argumento"}, otra_carpeta.string());
    EXPECT_EQ(segundo->esperar_fin(), 0);
    // Whatever it wrote has been read once its output is closed.
    ASSERT_TRUE(segundo->esperar_cierre_de_la_salida(std::chrono::seconds(45)));
    EXPECT_TRUE(segundo->lineas().empty());

    auto entrega =
        primero->esperar_linea([](const std::string& l) { return empieza(l, "segundo arranque"); });
    ASSERT_TRUE(entrega);
    EXPECT_EQ(*entrega, "segundo arranque carpeta=" + otra_carpeta.string() +
                            " argumentos=" + PROGRAMA_DE_PRUEBA + "|--identificador|" +
                            identificador_ + "|--escondida|un argumento");
}

TEST_F(Prueba, HabilitarElArranqueAlIniciarSesionEscribeLaEntrada) {
    auto programa = lanzar({"--habilitar-arranque"});
    ASSERT_TRUE(programa->esperar_linea("arranque: ok"));
    std::filesystem::path entrada =
        carpeta_ / "config" / "autostart" / (identificador_ + ".desktop");
    std::string ejecutable = std::filesystem::canonical(PROGRAMA_DE_PRUEBA).string();
    EXPECT_EQ(leer(entrada), "[Desktop Entry]\nType=Application\nName=Vorbel Caja\nExec=\"" +
                                 ejecutable + "\" \"--escondida\"\n");
}

TEST_F(Prueba, SalirTerminaConElCodigoYSueltaElPerfil) {
    servidor_.retener("/seguir");
    servidor_.pagina("/salir.html", R"(<!doctype html><script>
      fetch('/informe', { method: 'POST', body: 'lista' })
        .then(() => fetch('/seguir'))
        .then(() => window.vorbelCaja.invocar('mensaje', { texto: 'salir:7' }));
    </script>)");
    auto programa =
        lanzar({"--url", servidor_.origen() + "/salir.html", "--permitido", servidor_.origen()});
    ASSERT_EQ(servidor_.esperar_informe(), "lista");
    std::filesystem::path lockfile = cerrojo_del_perfil(carpeta_ / "datos" / identificador_);
    EXPECT_EQ(lockfile, carpeta_ / "datos" / identificador_ / "EBWebView" / "lockfile");
    // While the webview lives another process cannot take the profile's lock...
    EXPECT_TRUE(bloqueado_por_otro(lockfile));
    servidor_.soltar("/seguir");
    EXPECT_EQ(programa->esperar_fin(), 7);
    // ...and once the program has ended, it can.
    EXPECT_FALSE(bloqueado_por_otro(lockfile));
}

TEST_F(Prueba, ReiniciarArrancaElMismoProgramaConLosMismosArgumentos) {
    servidor_.pagina("/reinicio.html", R"(<!doctype html><script>
      const llamar = (texto) => window.vorbelCaja.invocar('mensaje', { texto });
      fetch('/visitas').then((r) => r.text()).then(async (visitas) => {
        if (visitas === '1') {
          await llamar('reiniciar');
        } else {
          await fetch('/informe', { method: 'POST', body: 'visita ' + visitas });
          await llamar('salir:0');
        }
      });
    </script>)");
    auto programa =
        lanzar({"--url", servidor_.origen() + "/reinicio.html", "--permitido", servidor_.origen()});
    // Two starts and a restart lie between the launch and the report: each step is waited for
    // on its own.
    auto arrancada = [](const std::string& l) { return empieza(l, "listo"); };
    ASSERT_TRUE(programa->esperar_linea(arrancada));
    ASSERT_TRUE(programa->esperar_linea("mensaje: reiniciar"));
    ASSERT_TRUE(programa->esperar_linea(arrancada));
    EXPECT_EQ(servidor_.esperar_informe(), "visita 2");
    EXPECT_EQ(programa->esperar_fin(), 0);
    // The copy that the restart started shares the output; both have closed it once it is done.
    ASSERT_TRUE(programa->esperar_cierre_de_la_salida(std::chrono::seconds(45)));
    std::vector<std::string> arranques;
    for (const std::string& linea : programa->lineas()) {
        if (linea.starts_with("listo")) {
            arranques.push_back(linea);
        }
    }
    ASSERT_EQ(arranques.size(), 2u);
    EXPECT_NE(arranques[0], arranques[1]);
    auto argumentos = [](const std::string& linea) {
        return linea.substr(linea.find(" argumentos="));
    };
    EXPECT_EQ(argumentos(arranques[0]), argumentos(arranques[1]));
}

// The new copy cannot start (its executable is gone): the old one must not end as if the
// restart had worked.
TEST_F(Prueba, UnReinicioQueNoPuedeArrancarLaCopiaNuevaNoTerminaConCero) {
    // The page asks for the restart once the test has taken the executable away.
    servidor_.retener("/borrado");
    servidor_.pagina("/reinicio.html", R"(<!doctype html><script>
      fetch('/borrado').then(() => window.vorbelCaja.invocar('mensaje', { texto: 'reiniciar' }));
    </script>)");
    const std::filesystem::path copia = carpeta_ / "copia-del-programa";
    std::filesystem::copy_file(PROGRAMA_DE_PRUEBA, copia);
    // The page bridge's web extension is looked for beside the program: its folder goes along.
    const std::filesystem::path original = std::filesystem::path(PROGRAMA_DE_PRUEBA).parent_path();
    for (const auto& entrada : std::filesystem::directory_iterator(original)) {
        const auto& carpeta = entrada.path();
        if (entrada.is_directory() && std::filesystem::exists(carpeta / "vorbel-caja-puente.so")) {
            std::filesystem::copy(carpeta, carpeta_ / carpeta.filename(),
                                  std::filesystem::copy_options::recursive);
        }
    }
    Programa programa({"--identificador", identificador_, "--url",
                       servidor_.origen() + "/reinicio.html", "--permitido", servidor_.origen()},
                      entorno(), "", copia.string());
    ASSERT_TRUE(programa.esperar_linea([](const std::string& l) { return empieza(l, "listo"); }));
    std::filesystem::remove(copia);
    servidor_.soltar("/borrado");
    EXPECT_EQ(programa.esperar_fin(), CODIGO_DE_REINICIO_FALLIDO);
}

TEST_F(Prueba, LaPaginaPropiaSeSirveDelAlmacenYPuedeLlamar) {
    std::filesystem::path pagina = carpeta_ / "index.html";
    std::ofstream(pagina) << R"(<!doctype html><script>
      (async () => {
        const eco = await window.vorbelCaja.invocar('mensaje', { texto: 'desde la página propia' });
        const falta = (await fetch('/no-esta.html')).status;
        const raiz = await (await fetch('/')).text();
        const propia = await (await fetch('/index.html')).text();
        await window.vorbelCaja.invocar('mensaje', {
          texto: 'informe:' + eco + ' ' + falta + ' ' + (raiz === propia ? 'raiz' : raiz),
        });
      })();
    </script>)";
    auto programa = lanzar(
        {"--url", "vorbel://localhost/index.html", "--pagina", "/index.html=" + pagina.string()});
    auto informe = programa->esperar_linea(
        [](const std::string& l) { return empieza(l, "mensaje: informe:"); });
    ASSERT_TRUE(informe);
    EXPECT_EQ(*informe, "mensaje: informe:eco:desde la página propia 404 raiz");
}

}  // namespace

}  // namespace caja::marco::prueba
