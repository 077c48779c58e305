// The register's start-up, one whole start per case. The data folder and the log are fixed once
// per process, so each start runs in a child process of its own; the test reads what it left:
// the log, the files, and a few lines it wrote about the application's state.

#include "caja/src/arranque.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "caja/src/bandeja_caja.hpp"
#include "caja/src/estados.hpp"
#include "caja/src/programa.hpp"
#include "caja/src/ventana_caja.hpp"
#include "caja/tests/shell/aplicacion_de_prueba.hpp"
#include "caja/tests/shell/caja_de_prueba.hpp"
#include "comun/tests/carpeta_temporal.hpp"
#include "comun/tests/entorno_posix.hpp"
#include "impresora/src/sala/sala.hpp"
#include "impresora/tests/registro_de_prueba.hpp"

namespace caja {

namespace {

namespace fs = std::filesystem;
using comun::pruebas::escribir_todo;
using comun::pruebas::leer_todo;
using comun::pruebas::modo_de;

// Prefix each log line gets under the fixed clock the child installs, so lineas can build the
// expected log byte for byte.
constexpr std::string_view P = "[2025-01-02 03:04:05] ";
// User and group the child takes on in the read-only case when it runs as root, so the folder's
// missing write permission really applies.
constexpr uid_t NADIE = 65534;

// One start: its surroundings, prepared in a fresh folder T.
struct Escenario {
    // The environment, relative to T where it names a folder; none leaves the variable unset.
    std::optional<std::string> localappdata = "local";
    // Used only when localappdata is none, matching the order in carpeta_expected's checks.
    std::optional<std::string> xdg_data_home;
    // The first entry is the program path; a flag in that position is not read as an argument.
    std::vector<std::string> argumentos = {"vorbel-caja"};
    // Files put in the data folder before the start (name, content).
    std::vector<std::pair<std::string, std::string>> archivos;
    // registro.log of this many bytes before the start.
    std::optional<std::size_t> registro_previo;
    // The data folder made read-only and the start run by an ordinary user.
    bool solo_lectura = false;
    // Leaves the headless layer's local data folder unset.
    bool sin_carpeta_del_navegador = false;
    // Handed to the headless layer as the error its start-at-login step reports.
    std::optional<std::string> fallo_del_arranque;
    // What lies beside the executable (T/programa/vorbel-caja): "archivo", "carpeta", "enlace".
    std::optional<std::string> desinstalador;
};

// What the parent reads back once the child has ended.
struct Resultado {
    // Stays -1 when the child did not exit normally.
    int codigo_del_hijo = -1;
    fs::path raiz;
    fs::path carpeta;  // the data folder the start should use
    std::string registro;
    // Key and value of each line of visto.txt.
    std::map<std::string, std::string> visto;
};

// Same precedence as the start-up: LOCALAPPDATA, then XDG_DATA_HOME, else the TMPDIR folder, which
// poner_entorno always points at T/tmp.
fs::path carpeta_esperada(const Escenario& escenario, const fs::path& raiz) {
    if (escenario.localappdata) {
        return raiz / *escenario.localappdata / "VorbelCaja";
    }
    if (escenario.xdg_data_home) {
        return raiz / *escenario.xdg_data_home / "VorbelCaja";
    }
    return raiz / "tmp" / "VorbelCaja";
}

// Clears all three variables first so nothing from the runner's own environment decides the
// folder; HOME stays unset, so no home-based path is possible.
void poner_entorno(const Escenario& escenario, const fs::path& raiz) {
    ::unsetenv("LOCALAPPDATA");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    ::setenv("TMPDIR", (raiz / "tmp").c_str(), 1);
    if (escenario.localappdata) {
        ::setenv("LOCALAPPDATA", (raiz / *escenario.localappdata).c_str(), 1);
    }
    if (escenario.xdg_data_home) {
        ::setenv("XDG_DATA_HOME", (raiz / *escenario.xdg_data_home).c_str(), 1);
    }
}

void preparar(const Escenario& escenario, const fs::path& raiz, const fs::path& carpeta) {
    fs::create_directories(raiz / "tmp");
    fs::create_directories(raiz / "programa");
    // The data folder is made only when something must be put in it; otherwise the start makes it,
    // and its mode can be checked.
    if (!escenario.archivos.empty() || escenario.registro_previo || escenario.solo_lectura) {
        fs::create_directories(carpeta);
    }
    for (const auto& [nombre, contenido] : escenario.archivos) {
        escribir_todo(carpeta / nombre, contenido);
    }
    if (escenario.registro_previo) {
        escribir_todo(carpeta / "registro.log", std::string(*escenario.registro_previo, 'x'));
    }
    if (escenario.desinstalador == "archivo") {
        escribir_todo(raiz / "programa" / "uninstall.exe", "MZ");
    } else if (escenario.desinstalador == "carpeta") {
        fs::create_directories(raiz / "programa" / "uninstall.exe");
    } else if (escenario.desinstalador == "enlace") {
        escribir_todo(raiz / "desinstalador-real.exe", "MZ");
        // A link to a regular file outside the program folder, which the tests expect to count as
        // installed.
        fs::create_symlink(raiz / "desinstalador-real.exe", raiz / "programa" / "uninstall.exe");
    }
    if (escenario.solo_lectura) {
        // The log already exists and may be appended to; nothing new can be made in the folder.
        escribir_todo(carpeta / "registro.log", "");
        // raiz and every folder down to the data folder's parent are opened to all, so the
        // unprivileged user can reach the data folder.
        fs::permissions(raiz, fs::perms::all);
        // Walks up from the parent until it reaches raiz, which relies on carpeta lying under
        // raiz, as carpeta_esperada makes sure.
        for (fs::path parte = carpeta.parent_path(); parte != raiz; parte = parte.parent_path()) {
            fs::permissions(parte, fs::perms::all);
        }
        fs::permissions(carpeta / "registro.log", fs::perms::all);
        // Read and search but no write: the existing log can be appended to, but no new file can
        // be created.
        fs::permissions(carpeta, fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    }
}

// What the child writes about the application once the start-up has run.
std::string describir(pruebas::AplicacionDePrueba& prueba) {
    // One key=value line per fact, later split by arrancar at the first '='.
    std::ostringstream salida;
    auto& doble = prueba.doble();
    // Window and tray lines appear only when they exist, so a missing key means none was made.
    if (auto ventana = doble.ventana_doble(ETIQUETA_CAJA)) {
        auto estado = ventana->estado();
        salida << "ventana=" << estado.url << (estado.visible ? " visible" : " escondida")
               << (estado.maximizada ? " maximizada" : "") << "\n";
    }
    if (auto bandeja = doble.bandeja_doble(ID_BANDEJA)) {
        salida << "bandeja=" << bandeja->tooltip() << "\n";
    }
    // The bool is written as 1 or 0.
    salida << "arranque_habilitado=" << doble.arranque_habilitado() << "\n";
    std::string estados;
    // Joins the names of the present states with single spaces, in the fixed order below, so the
    // whole line can be compared as one string.
    auto anotar = [&](bool hay, const char* nombre) {
        if (hay) {
            estados += estados.empty() ? nombre : std::string(" ") + nombre;
        }
    };
    anotar(doble.estado<DatosEquipo>() != nullptr, "DatosEquipo");
    anotar(doble.estado<DatosActualizacion>() != nullptr, "DatosActualizacion");
    anotar(doble.estado<impresora::Sala>() != nullptr, "Sala");
    anotar(doble.estado<impresora::Cambios>() != nullptr, "Cambios");
    anotar(doble.estado<impresora::Actividad>() != nullptr, "Actividad");
    anotar(doble.estado<PrimerOcultamiento>() != nullptr, "PrimerOcultamiento");
    anotar(doble.estado<CargasDeLaCaja>() != nullptr, "CargasDeLaCaja");
    salida << "estados=" << estados << "\n";
    if (auto equipo = doble.estado<DatosEquipo>()) {
        salida << "equipo=" << equipo->carpeta_webview.string() << " " << equipo->url_caja.href()
               << "\n";
    }
    if (auto actualizacion = doble.estado<DatosActualizacion>()) {
        salida << "actualizacion=" << actualizacion->carpeta.string() << " " << actualizacion->canal
               << " " << actualizacion->instalado << "\n";
    }
    if (auto sala = doble.estado<impresora::Sala>()) {
        // Token and destination are read through what bloquear returns; "-" marks each one absent.
        auto estado = sala->emparejamiento.bloquear();
        salida << "sala=" << sala->ruta.string() << " token=" << estado->token.value_or("-")
               << " destino=" << (estado->destino ? estado->destino->api : "-") << "\n";
    }
    return salida.str();
}

// Runs only in the forked child and ends with std::_Exit, so the parent's test framework, atexit
// handlers and buffered output are never run twice.
[[noreturn]] void arrancar_en_el_hijo(const Escenario& escenario, const fs::path& raiz) {
    poner_entorno(escenario, raiz);
    // Only root can switch user; the group goes first because a process that is no longer root
    // could not change it afterwards. Exit code 90 makes the fixture's check for 0 fail.
    if (escenario.solo_lectura && ::geteuid() == 0) {
        if (::setgid(NADIE) != 0 || ::setuid(NADIE) != 0) {
            std::_Exit(90);
        }
    }
    // Pins log timestamps to the value behind P.
    impresora::fijar_reloj_de_registro(impresora::pruebas::hora_fija_del_registro);
    PiezasDelArranque piezas{
        .argumentos = escenario.argumentos,
        .ruta_del_ejecutable = [raiz]() -> std::expected<fs::path, std::string> {
            return raiz / "programa" / "vorbel-caja";
        },
        .fabrica = pruebas::fabrica_de_prueba(),
        .vigilar = [](std::shared_ptr<impresora::Impresion>,
                      std::shared_ptr<impresora::Cambios>) {},
    };
    marco::doble::Entorno entorno;
    if (!escenario.sin_carpeta_del_navegador) {
        entorno.carpeta_local_de_datos = raiz / "navegador" / "app.vorbel.caja";
    }
    entorno.fallo_del_arranque = escenario.fallo_del_arranque;
    // The Despacho must exist before the constructor that uses it, and it can be linked only once
    // the application exists.
    auto despacho = std::make_shared<Despacho>(pruebas::fabrica_de_prueba());
    marco::Constructor constructor = constructor_de_la_caja(despacho, std::move(piezas));
    std::string visto;
    {
        // This scope ends the application, which asks the loop to exit and joins it, before
        // visto.txt is written.
        pruebas::AplicacionDePrueba prueba(std::move(entorno), std::move(constructor));
        despacho->enlazar(prueba.compartida());
        // A start that ended itself reports only its exit code, -1 if none was recorded.
        if (prueba.salio_en_el_arranque()) {
            visto = "codigo=" + std::to_string(prueba.esperar_salida().value_or(-1)) + "\n";
        } else {
            visto = describir(prueba);
        }
    }
    std::ofstream(raiz / "visto.txt") << visto;
    // Exits 0 even when the application ended with an error; its code travels in visto.txt.
    std::_Exit(0);
}

Resultado arrancar(const Escenario& escenario, const fs::path& raiz) {
    Resultado resultado{.raiz = raiz, .carpeta = carpeta_esperada(escenario, raiz)};
    // Prepared in the parent, so the files exist before the child's environment is set.
    preparar(escenario, raiz, resultado.carpeta);
    pid_t hijo = ::fork();
    if (hijo == 0) {
        arrancar_en_el_hijo(escenario, raiz);
    }
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    // A child killed by a signal counts as -1.
    resultado.codigo_del_hijo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    resultado.registro = leer_todo(resultado.carpeta / "registro.log");
    std::istringstream visto(leer_todo(raiz / "visto.txt"));
    for (std::string linea; std::getline(visto, linea);) {
        // Splits at the first '=' only, so URLs with '=' keep them in the value; a line with no
        // '=' becomes both key and value, since npos + 1 wraps to 0.
        auto igual = linea.find('=');
        resultado.visto[linea.substr(0, igual)] = linea.substr(igual + 1);
    }
    return resultado;
}

// Example: {"A", "B"} gives P + "A\n" + P + "B\n".
std::string lineas(const std::vector<std::string>& mensajes) {
    std::string texto;
    for (const std::string& mensaje : mensajes) {
        texto += std::string(P) + mensaje + "\n";
    }
    return texto;
}

class ArranqueDeLaCaja : public ::testing::Test {
  protected:
    // One fresh folder per test; starts within the same test share it, so a later start finds what
    // an earlier one left.
    comun::pruebas::CarpetaTemporal raiz_;

    // Checks only that the child ran to its end; an application that exits with an error still
    // passes this check.
    Resultado arrancar(const Escenario& escenario) {
        Resultado resultado = caja::arrancar(escenario, raiz_.ruta());
        EXPECT_EQ(resultado.codigo_del_hijo, 0);
        return resultado;
    }
    // The two lines every start that gets past the browser's data folder logs first.
    std::string inicio() const {
        return lineas({"INFO Vorbel Caja " VORBEL_VERSION " arrancando",
                       "INFO Carpeta de datos de WebView2: " +
                           (raiz_ / "navegador" / "app.vorbel.caja").string()});
    }
};

TEST_F(ArranqueDeLaCaja, SinArchivosAbreLaCajaYEnciendeElArranqueUnaVez) {
    Resultado primero = arrancar({});
    const fs::path carpeta = raiz_ / "local" / "VorbelCaja";
    EXPECT_EQ(primero.carpeta, carpeta);
    EXPECT_EQ(primero.registro, inicio());
    EXPECT_EQ(primero.visto["ventana"], pruebas::en_la_caja("/ visible maximizada"));
    EXPECT_EQ(primero.visto["bandeja"], "Vorbel Caja");
    EXPECT_EQ(primero.visto["arranque_habilitado"], "1");
    EXPECT_EQ(primero.visto["estados"],
              "DatosEquipo DatosActualizacion Sala Cambios Actividad PrimerOcultamiento "
              "CargasDeLaCaja");
    EXPECT_EQ(primero.visto["equipo"],
              (raiz_ / "navegador" / "app.vorbel.caja").string() + " " + pruebas::en_la_caja("/"));
    EXPECT_EQ(primero.visto["actualizacion"],
              (carpeta / "actualizacion").string() + " vorbel-caja.canal.estable.v1 0");
    EXPECT_EQ(primero.visto["sala"], (carpeta / "sala.json").string() + " token=- destino=-");
    // The mark left by the first start is what makes the second one leave start at login alone.
    EXPECT_EQ(leer_todo(carpeta / "arranque-windows-configurado"), "configurado\n");

    // The second start finds the mark: start at login is left as the user has it.
    Resultado segundo = arrancar({});
    // The log is appended to across starts, not replaced.
    EXPECT_EQ(segundo.registro, inicio() + inicio());
    EXPECT_EQ(segundo.visto["arranque_habilitado"], "0");
    EXPECT_EQ(segundo.visto["ventana"], pruebas::en_la_caja("/ visible maximizada"));
}

TEST_F(ArranqueDeLaCaja, LaCarpetaDeDatosSigueAlEntorno) {
    Resultado xdg = arrancar({.localappdata = std::nullopt, .xdg_data_home = "xdg"});
    EXPECT_EQ(xdg.carpeta, raiz_ / "xdg" / "VorbelCaja");
    EXPECT_EQ(xdg.registro, inicio());
    EXPECT_TRUE(fs::exists(raiz_ / "xdg" / "VorbelCaja" / "arranque-windows-configurado"));

    // With both variables unset the folder falls back to T/tmp.
    Resultado temporal = arrancar({.localappdata = std::nullopt});
    EXPECT_EQ(temporal.carpeta, raiz_ / "tmp" / "VorbelCaja");
    EXPECT_EQ(temporal.registro, inicio());
    EXPECT_EQ(temporal.visto["sala"],
              (raiz_ / "tmp" / "VorbelCaja" / "sala.json").string() + " token=- destino=-");
    // The data is the user's alone, wherever it lies.
    EXPECT_EQ(modo_de(raiz_ / "xdg" / "VorbelCaja"), 0700u);
    EXPECT_EQ(modo_de(raiz_ / "tmp" / "VorbelCaja"), 0700u);
}

// With no home the data folder lies in the shared temporary folder under a fixed name: one that
// someone else made first is never used. The start ends, and nothing of ours lands in it.
TEST_F(ArranqueDeLaCaja, EnLaCarpetaTemporalLaDeOtroUsuarioNoSeUsa) {
    const fs::path ajena = raiz_ / "tmp" / "VorbelCaja";
    fs::create_directories(ajena);
    // Opened to all so that only ownership, and not its mode, tells it apart.
    fs::permissions(ajena, fs::perms::all);
    ASSERT_EQ(::chown(ajena.c_str(), comun::pruebas::kOtroUsuario, comun::pruebas::kOtroUsuario), 0)
        << "the tests run as root";
    Resultado resultado = arrancar({.localappdata = std::nullopt});
    // The application exits with 101, and the child still writes visto.txt.
    EXPECT_EQ(resultado.visto["codigo"], "101");
    EXPECT_TRUE(fs::is_empty(ajena));
}

TEST_F(ArranqueDeLaCaja, ConfigApagadaNoBuscaActualizaciones) {
    Resultado resultado = arrancar(
        {.archivos = {{"config.json", R"({"actualizarSolo":false})"}}, .desinstalador = "archivo"});
    const fs::path carpeta = resultado.carpeta;
    EXPECT_EQ(
        resultado.registro,
        inicio() + lineas({"INFO Configuracion leida de " + (carpeta / "config.json").string(),
                           "INFO No se buscan actualizaciones: apagado en config.json"}));
    // With automatic updates off this copy never counts as installed.
    EXPECT_EQ(resultado.visto["actualizacion"],
              (carpeta / "actualizacion").string() + " vorbel-caja.canal.estable.v1 0");
}

TEST_F(ArranqueDeLaCaja, ArchivosMalFormadosSeRegistranYSeUsaLoDeFabrica) {
    Resultado resultado =
        arrancar({.archivos = {
                      {"config.json", R"({"puerto":70000,"actualizarSolo":false})"},
                      {"sala.json", R"({"token":"t","destino":null} x)"},
                  }});
    const fs::path carpeta = resultado.carpeta;
    EXPECT_EQ(resultado.registro,
              inicio() +
                  lineas({"ERROR " + (carpeta / "config.json").string() +
                              " no se pudo leer (invalid value: integer `70000`, expected u16); se "
                              "usan los valores de fabrica",
                          "ERROR " + (carpeta / "sala.json").string() +
                              " no se pudo leer: trailing characters at line 1 column 30"}));
    // actualizarSolo stays at its factory value: no line about updates being off.
    EXPECT_EQ(resultado.visto["sala"], (carpeta / "sala.json").string() + " token=- destino=-");
    EXPECT_EQ(resultado.visto["ventana"], pruebas::en_la_caja("/ visible maximizada"));
}

TEST_F(ArranqueDeLaCaja, UnaSalaConTokenYSinDestinoSeUsaComoEsta) {
    Resultado resultado =
        arrancar({.archivos = {{"sala.json", R"({"token":"abc","destino":null})"}}});
    EXPECT_EQ(resultado.registro, inicio());
    EXPECT_EQ(resultado.visto["sala"],
              (resultado.carpeta / "sala.json").string() + " token=abc destino=-");
}

TEST_F(ArranqueDeLaCaja, UnaCarpetaDeSoloLecturaNoImpideAbrir) {
    Resultado resultado = arrancar({.solo_lectura = true});
    EXPECT_EQ(resultado.registro,
              inicio() + lineas({"ERROR No se pudo guardar la marca de arranque: Permission "
                                 "denied (os error 13)"}));
    // Unlike a first start whose mark can be saved, start at login is not turned on.
    EXPECT_EQ(resultado.visto["arranque_habilitado"], "0");
    EXPECT_EQ(resultado.visto["ventana"], pruebas::en_la_caja("/ visible maximizada"));
    EXPECT_EQ(resultado.visto["bandeja"], "Vorbel Caja");
}

TEST_F(ArranqueDeLaCaja, ElRegistroRotaSoloPasadoElLimite) {
    // Exactly at the limit of 1,048,576 bytes the log is kept and appended to.
    Resultado justo = arrancar({.registro_previo = 1'048'576});
    EXPECT_EQ(justo.registro, std::string(1'048'576, 'x') + inicio());
    EXPECT_FALSE(fs::exists(justo.carpeta / "registro.anterior.log"));

    escribir_todo(justo.carpeta / "registro.anterior.log", "viejo");
    // One byte over rotates: the old log replaces the existing registro.anterior.log, as its size
    // shows, and a fresh log begins.
    Resultado pasado = arrancar({.registro_previo = 1'048'577});
    EXPECT_EQ(pasado.registro, inicio());
    EXPECT_EQ(fs::file_size(pasado.carpeta / "registro.anterior.log"), 1'048'577u);
}

TEST_F(ArranqueDeLaCaja, EscondidaSoloConElArgumentoExacto) {
    Resultado escondida = arrancar({.argumentos = {"vorbel-caja", "--escondida"}});
    EXPECT_EQ(escondida.visto["ventana"], pruebas::en_la_caja("/ escondida"));
    EXPECT_EQ(escondida.registro, inicio());

    // Neither another case nor a longer word containing the flag hides the window.
    Resultado otra = arrancar({.argumentos = {"vorbel-caja", "--ESCONDIDA", "x--escondida"}});
    EXPECT_EQ(otra.visto["ventana"], pruebas::en_la_caja("/ visible maximizada"));
    // The program path itself is not an argument.
    Resultado ruta = arrancar({.argumentos = {"--escondida"}});
    EXPECT_EQ(ruta.visto["ventana"], pruebas::en_la_caja("/ visible maximizada"));
}

TEST_F(ArranqueDeLaCaja, CopiaInstaladaSegunLoQueHayJuntoAlPrograma) {
    const std::string canal = " vorbel-caja.canal.estable.v1 ";
    for (auto [desinstalador, instalado] : std::vector<std::pair<std::optional<std::string>, int>>{
             {std::nullopt, 0}, {"archivo", 1}, {"carpeta", 0}, {"enlace", 1}}) {
        // A fresh folder for each case, since the uninstaller beside the program would otherwise
        // remain; arrancar is called directly, so the child's exit code is not checked here.
        comun::pruebas::CarpetaTemporal raiz;
        Resultado resultado = caja::arrancar({.desinstalador = desinstalador}, raiz.ruta());
        EXPECT_EQ(resultado.visto["actualizacion"], (resultado.carpeta / "actualizacion").string() +
                                                        canal + std::to_string(instalado))
            << desinstalador.value_or("nada");
    }
}

TEST_F(ArranqueDeLaCaja, SinCarpetaDelNavegadorElProgramaTermina) {
    Resultado resultado = arrancar({.sin_carpeta_del_navegador = true});
    // The application ends with 101, and the log starts with the opening line followed by the
    // error.
    EXPECT_EQ(resultado.visto["codigo"], "101");
    EXPECT_TRUE(
        resultado.registro.starts_with(lineas({"INFO Vorbel Caja " VORBEL_VERSION " arrancando"}) +
                                       std::string(P) + "ERROR Algo trono: "))
        << resultado.registro;
    EXPECT_NE(resultado.registro.find(
                  "Failed to setup app: could not determine the user's data folder\n"),
              std::string::npos)
        << resultado.registro;
}

TEST_F(ArranqueDeLaCaja, ElArranqueAlIniciarSesionQueFallaSeRegistraUnaVez) {
    Resultado primero = arrancar({.fallo_del_arranque = "no autostart folder"});
    EXPECT_EQ(primero.registro,
              inicio() + lineas({"ERROR No se pudo encender el arranque con Windows: no autostart "
                                 "folder"}));
    Resultado segundo = arrancar({.fallo_del_arranque = "no autostart folder"});
    // The second start adds only the opening lines: the failure is not logged again.
    EXPECT_EQ(segundo.registro, primero.registro + inicio());
}

}  // namespace

}  // namespace caja
