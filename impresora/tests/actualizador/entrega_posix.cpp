#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "comun/archivo.hpp"
#include "comun/error_del_sistema.hpp"
#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/actualizador/entrega.hpp"
#include "impresora/src/actualizador/pendiente.hpp"
#include "impresora/src/actualizador/proceso.hpp"
#include "impresora/tests/actualizador/firmante_de_prueba.hpp"
#include "impresora/tests/actualizador/instalador_de_prueba.hpp"
#include "impresora/tests/registro_de_prueba.hpp"

namespace impresora::actualizador {
namespace {

using comun::pruebas::CarpetaTemporal;
using comun::pruebas::escribir_todo;
using comun::pruebas::leer_todo;
using pruebas::Arranque;
using pruebas::esperar_arranques;

// Started as an installer (the hand-over's "/S" "/UPDATE" first), this test program writes down
// the descriptors it was given, in its working folder, and ends before any test runs: a real
// program, where a script would show its interpreter's own descriptors too.
[[maybe_unused]] const bool como_instalador = [] {
    std::ifstream linea("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> argumentos;
    for (std::string argumento; std::getline(linea, argumento, '\0');) {
        argumentos.push_back(argumento);
    }
    linea.close();
    if (argumentos.size() < 3 || argumentos[1] != "/S" || argumentos[2] != "/UPDATE") {
        return false;
    }
    std::vector<int> abiertos;
    DIR* lista = ::opendir("/proc/self/fd");
    while (const dirent* entrada = lista != nullptr ? ::readdir(lista) : nullptr) {
        if (entrada->d_name[0] != '.' && std::atoi(entrada->d_name) != ::dirfd(lista)) {
            abiertos.push_back(std::atoi(entrada->d_name));
        }
    }
    if (lista != nullptr) {
        ::closedir(lista);
    }
    std::sort(abiertos.begin(), abiertos.end());
    std::string texto;
    for (int abierto : abiertos) {
        texto += std::to_string(abierto) + "\n";
    }
    comun::pruebas::escribir_todo("descriptores.tmp", texto);
    std::rename("descriptores.tmp", "descriptores.txt");
    ::_exit(0);
}();

// Waits for a file that a started program writes, up to a bound only a broken start reaches.
std::string esperar_archivo(const std::filesystem::path& ruta,
                            const std::function<bool(const std::string&)>& completo) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string contenido = comun::pruebas::leer_todo(ruta);
    while (!completo(contenido) && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        contenido = comun::pruebas::leer_todo(ruta);
    }
    return contenido;
}

constexpr std::string_view INICIADO =
    "INFO Instalador de Vorbel Caja iniciado; la aplicacion se cierra\n";

// The shell as the hand-over sees it: what it was asked, in order.
struct CajaDePrueba {
    EstadoDeVentana ventana;
    std::atomic<bool> arranque{false};
    std::mutex mutex;
    std::vector<std::string> pedidos;

    void anotar(std::string pedido) {
        std::lock_guard bloqueo(mutex);
        pedidos.push_back(std::move(pedido));
    }

    Aplicacion aplicacion() {
        return {.estado_ventana = [this] { return ventana; },
                .quitar_bandeja = [this] { anotar("quitar_bandeja"); },
                .salir = [this] { anotar("salir"); },
                .arranque = &arranque};
    }
};

// An update folder holding a recording installer.
struct Entrega : testing::Test {
    CarpetaTemporal base;
    std::filesystem::path carpeta = base / "actualizacion";
    std::filesystem::path registro = base / "arranques.txt";
    std::filesystem::path instalador = carpeta / "instalador-0.2.0.exe";
    std::string guion = pruebas::guion_de_instalador(registro);
    std::string sha256 = sha256_en_hex(guion);
    CajaDePrueba caja;
    impresora::pruebas::RegistroDePrueba log;

    Entrega() {
        std::filesystem::create_directories(carpeta);
        escribir_todo(instalador, guion);
    }

    void dejar_pendiente() {
        escribir_todo(carpeta / "pendiente.json", pruebas::manifiesto_firmado("0.2.0", sha256));
    }

    DatosActualizacion datos(bool instalado = true) {
        return {.carpeta = carpeta,
                .canal = std::string(CANAL_DE_ACTUALIZACIONES),
                .instalado = instalado};
    }

    std::string linea(std::string_view texto) {
        return std::string(impresora::pruebas::RegistroDePrueba::PREFIJO) + std::string(texto);
    }
};

TEST_F(Entrega, ArrancaElInstaladorConSusArgumentosYCierra) {
    ASSERT_TRUE(iniciar_instalador(caja.aplicacion(), instalador, sha256, carpeta, false));
    auto arranques = esperar_arranques(registro, 1);
    ASSERT_EQ(arranques.size(), 1u);
    EXPECT_EQ(arranques[0], (Arranque{carpeta.string(), {"/S", "/UPDATE", "/R"}}));
    EXPECT_EQ(caja.pedidos, (std::vector<std::string>{"quitar_bandeja", "salir"}));
    EXPECT_EQ(log.contenido(), linea(INICIADO));
    EXPECT_TRUE(caja.arranque.load());

    // A second call checks the file again, then starts nothing.
    ASSERT_TRUE(iniciar_instalador(caja.aplicacion(), instalador, sha256, carpeta, true));
    escribir_todo(instalador, guion + "# cambiado\n");
    auto cambiado = iniciar_instalador(caja.aplicacion(), instalador, sha256, carpeta, true);
    ASSERT_FALSE(cambiado);
    EXPECT_EQ(cambiado.error(), "El instalador cambio despues de verificarlo");
    EXPECT_EQ(caja.pedidos.size(), 2u);
    EXPECT_EQ(log.contenido(), linea(INICIADO));
    EXPECT_EQ(pruebas::arranques_registrados(registro).size(), 1u);
}

TEST_F(Entrega, EscondidaPasaLaBanderaAlInstalador) {
    ASSERT_TRUE(iniciar_instalador(caja.aplicacion(), instalador, sha256, carpeta, true));
    auto arranques = esperar_arranques(registro, 1);
    ASSERT_EQ(arranques.size(), 1u);
    EXPECT_EQ(arranques[0].argumentos,
              (std::vector<std::string>{"/S", "/UPDATE", "/R", "/ARGS", "--escondida"}));
}

TEST_F(Entrega, UnArranqueFallidoDejaIntentarDeNuevo) {
    const std::string no_ejecutable =
        "\x7f"
        "ELF roto";
    escribir_todo(instalador, no_ejecutable);
    auto fallo = iniciar_instalador(caja.aplicacion(), instalador, sha256_en_hex(no_ejecutable),
                                    carpeta, false);
    ASSERT_FALSE(fallo);
    EXPECT_TRUE(fallo.error().starts_with("No se pudo iniciar el instalador de Vorbel Caja: "))
        << fallo.error();
    EXPECT_FALSE(caja.arranque.load());
    EXPECT_TRUE(caja.pedidos.empty());

    escribir_todo(instalador, guion);
    ASSERT_TRUE(iniciar_instalador(caja.aplicacion(), instalador, sha256, carpeta, false));
    EXPECT_EQ(esperar_arranques(registro, 1).size(), 1u);

    auto sin_archivo =
        iniciar_instalador(caja.aplicacion(), carpeta / "no-esta.exe", sha256, carpeta, false);
    ASSERT_FALSE(sin_archivo);
    EXPECT_TRUE(sin_archivo.error().starts_with("No se pudo volver a leer el instalador: "));
}

TEST_F(Entrega, DosCaminosALaVezArrancanUnSoloInstalador) {
    // Each path builds its own view of the shell, as the page and the update thread do; the
    // start flag is the process's own.
    auto aplicacion = [&] {
        Aplicacion vista = caja.aplicacion();
        vista.arranque = &arranque_instalador();
        return vista;
    };
    std::barrier salida(2);
    std::vector<std::expected<void, std::string>> resultados(2);
    auto camino = [&](int i) {
        salida.arrive_and_wait();
        resultados[i] = i == 0
                            ? iniciar_instalador(aplicacion(), instalador, sha256, carpeta, false)
                            : InstalarYa{aplicacion(), carpeta}(instalador, sha256);
    };
    std::thread pagina(camino, 0);
    std::thread hilo(camino, 1);
    pagina.join();
    hilo.join();
    EXPECT_TRUE(resultados[0]);
    EXPECT_TRUE(resultados[1]);
    EXPECT_EQ(esperar_arranques(registro, 1).size(), 1u);
    EXPECT_EQ(caja.pedidos, (std::vector<std::string>{"quitar_bandeja", "salir"}));
    // And later paths start nothing either.
    const InstalarYa instalar_ya{aplicacion(), carpeta};
    EXPECT_TRUE(instalar_ya(instalador, sha256));
    EXPECT_EQ(caja.pedidos.size(), 2u);
    EXPECT_EQ(pruebas::arranques_registrados(registro).size(), 1u);
}

TEST_F(Entrega, ElEstadoDiceLaVersionPendiente) {
    const nlohmann::json estado = {{"tipo", "actualizacion"}, {"accion", "estado"}, {"id", 7}};
    EXPECT_EQ(atender_actualizacion(estado, caja.aplicacion(), datos()),
              R"({"id":7,"lista":null,"ok":true})");
    dejar_pendiente();
    EXPECT_EQ(atender_actualizacion(estado, caja.aplicacion(), datos()),
              R"({"id":7,"lista":"0.2.0","ok":true})");
    // Not an installed copy (or updates off): nothing is pending.
    EXPECT_EQ(atender_actualizacion(estado, caja.aplicacion(), datos(false)),
              R"({"id":7,"lista":null,"ok":true})");
    EXPECT_EQ(log.contenido(), "");
}

TEST_F(Entrega, UnaAccionDesconocidaSeRechazaSinMensaje) {
    for (const nlohmann::json& pedido :
         {nlohmann::json{{"tipo", "actualizacion"}, {"id", "a"}},
          nlohmann::json{{"tipo", "actualizacion"}, {"accion", 1}, {"id", "a"}},
          nlohmann::json{{"tipo", "actualizacion"}, {"accion", "Estado"}, {"id", "a"}},
          nlohmann::json{
              {"tipo", "actualizacion"}, {"accion", std::string("instalar\0", 9)}, {"id", "a"}}}) {
        EXPECT_EQ(atender_actualizacion(pedido, caja.aplicacion(), datos()),
                  R"({"error":"PEDIDO_INVALIDO","id":"a","ok":false})");
    }
    EXPECT_EQ(atender_actualizacion({{"tipo", "actualizacion"}}, caja.aplicacion(), datos()),
              R"({"error":"PEDIDO_INVALIDO","id":null,"ok":false})");
}

TEST_F(Entrega, InstalarSinNadaPendiente) {
    const nlohmann::json instalar = {{"tipo", "actualizacion"}, {"accion", "instalar"}};
    const std::string sin_actualizacion =
        R"({"error":"SIN_ACTUALIZACION","id":null,"mensaje":"No hay una actualizacion lista","ok":false})";
    EXPECT_EQ(atender_actualizacion(instalar, caja.aplicacion(), datos()), sin_actualizacion);
    dejar_pendiente();
    EXPECT_EQ(atender_actualizacion(instalar, caja.aplicacion(), datos(false)), sin_actualizacion);
    escribir_todo(carpeta / "intentos.txt", "0.2.0 3");
    EXPECT_EQ(atender_actualizacion(instalar, caja.aplicacion(), datos()), sin_actualizacion);
    EXPECT_EQ(log.contenido(), "");
    EXPECT_TRUE(pruebas::arranques_registrados(registro).empty());
}

TEST_F(Entrega, InstalarCuentaElIntentoYArranca) {
    dejar_pendiente();
    escribir_todo(carpeta / "intentos.txt", "0.2.0 2");
    caja.ventana.minimizada = true;
    const nlohmann::json instalar = {{"tipo", "actualizacion"}, {"accion", "instalar"}, {"id", 1}};
    EXPECT_EQ(atender_actualizacion(instalar, caja.aplicacion(), datos()), R"({"id":1,"ok":true})");
    EXPECT_EQ(leer_todo(carpeta / "intentos.txt"), "0.2.0 3");
    auto arranques = esperar_arranques(registro, 1);
    ASSERT_EQ(arranques.size(), 1u);
    EXPECT_EQ(arranques[0].argumentos,
              (std::vector<std::string>{"/S", "/UPDATE", "/R", "/ARGS", "--escondida"}));
    EXPECT_EQ(log.contenido(),
              linea("INFO Instalando ya la version 0.2.0 (intento 3)\n") + linea(INICIADO));
}

TEST_F(Entrega, InstalarQueNoArrancaSeAnotaYSeDice) {
    const std::string no_ejecutable =
        "\x7f"
        "ELF roto";
    escribir_todo(instalador, no_ejecutable);
    sha256 = sha256_en_hex(no_ejecutable);
    dejar_pendiente();
    const nlohmann::json instalar = {{"tipo", "actualizacion"}, {"accion", "instalar"}, {"id", 1}};
    EXPECT_EQ(
        atender_actualizacion(instalar, caja.aplicacion(), datos()),
        R"({"error":"FALLO_WINDOWS","id":1,"mensaje":"No se pudo iniciar el instalador","ok":false})");
    EXPECT_EQ(leer_todo(carpeta / "intentos.txt"), "0.2.0 1");
    const std::string contenido = log.contenido();
    EXPECT_TRUE(
        contenido.starts_with(linea("INFO Instalando ya la version 0.2.0 (intento 1)\n") +
                              linea("ERROR No se pudo iniciar el instalador de Vorbel Caja: ")))
        << contenido;
    EXPECT_TRUE(caja.pedidos.empty());
}

}  // namespace
}  // namespace impresora::actualizador

namespace impresora::actualizador {
namespace {

TEST_F(Entrega, AlArrancarInstalaLoQueQuedoListoSinIntentos) {
    dejar_pendiente();
    ASSERT_TRUE(
        instalar_al_arrancar(caja.aplicacion(), carpeta, CANAL_DE_ACTUALIZACIONES, true, true));
    EXPECT_EQ(leer_todo(carpeta / "intentos.txt"), "0.2.0 1");
    EXPECT_EQ(
        log.contenido(),
        linea("INFO La version 0.2.0 quedo lista la vez pasada; se instala antes de abrir\n") +
            linea("INFO Instalando ya la version 0.2.0 (intento 1)\n") + linea(INICIADO));
    auto arranques = esperar_arranques(registro, 1);
    ASSERT_EQ(arranques.size(), 1u);
    EXPECT_EQ(arranques[0].argumentos,
              (std::vector<std::string>{"/S", "/UPDATE", "/R", "/ARGS", "--escondida"}));
    EXPECT_EQ(caja.pedidos, (std::vector<std::string>{"quitar_bandeja", "salir"}));
}

TEST_F(Entrega, AlArrancarNoRepiteUnaVersionQueYaFallo) {
    dejar_pendiente();
    escribir_todo(carpeta / "intentos.txt", "0.2.0 2");
    EXPECT_FALSE(
        instalar_al_arrancar(caja.aplicacion(), carpeta, CANAL_DE_ACTUALIZACIONES, true, false));
    EXPECT_EQ(log.contenido(),
              linea("INFO La version 0.2.0 ya fallo al instalarse; se abre la que hay\n"));
    EXPECT_EQ(leer_todo(carpeta / "intentos.txt"), "0.2.0 2");
    // A copy the installer did not put in place looks for nothing.
    EXPECT_FALSE(
        instalar_al_arrancar(caja.aplicacion(), carpeta, CANAL_DE_ACTUALIZACIONES, false, false));
    EXPECT_EQ(log.contenido(),
              linea("INFO La version 0.2.0 ya fallo al instalarse; se abre la que hay\n"));
    EXPECT_TRUE(caja.pedidos.empty());
    EXPECT_TRUE(pruebas::arranques_registrados(registro).empty());
}

TEST_F(Entrega, AlArrancarUnInstaladorQueNoArrancaDejaAbrir) {
    const std::string no_ejecutable =
        "\x7f"
        "ELF roto";
    escribir_todo(instalador, no_ejecutable);
    sha256 = sha256_en_hex(no_ejecutable);
    dejar_pendiente();
    EXPECT_FALSE(
        instalar_al_arrancar(caja.aplicacion(), carpeta, CANAL_DE_ACTUALIZACIONES, true, false));
    EXPECT_EQ(leer_todo(carpeta / "intentos.txt"), "0.2.0 1");
    EXPECT_NE(
        log.contenido().find(linea("ERROR No se pudo iniciar el instalador de Vorbel Caja: ")),
        std::string::npos);
    EXPECT_TRUE(caja.pedidos.empty());
}

// Another process of the user swaps the installer with its own program over and over while the
// hand-over runs: a start only ever runs the file whose hash matched.
TEST_F(Entrega, UnInstaladorCambiadoEnMedioNoArrancaNunca) {
    const std::filesystem::path quien = base / "quien.txt";
    const auto guion_que_dice = [&](std::string_view nombre) {
        return fmt::format("#!/bin/sh\necho {} >> '{}'\n", nombre, quien.string());
    };
    const std::string bueno = guion_que_dice("bueno");
    const std::filesystem::path intruso = carpeta / "intruso.exe";
    escribir_todo(instalador, bueno);
    escribir_todo(intruso, guion_que_dice("intruso"));
    std::filesystem::permissions(instalador, std::filesystem::perms::owner_all);
    std::filesystem::permissions(intruso, std::filesystem::perms::owner_all);

    std::atomic<bool> parar{false};
    std::thread intercambio([&] {
        while (!parar.load()) {
            ASSERT_EQ(::renameat2(AT_FDCWD, instalador.c_str(), AT_FDCWD, intruso.c_str(),
                                  RENAME_EXCHANGE),
                      0);
        }
    });
    // Most calls meet the other program and start nothing; the calls go on until five hundred
    // starts, bounded in time for a busy machine.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t arranques = 0;
    std::size_t rechazos = 0;
    while (arranques < 500 && std::chrono::steady_clock::now() < limite) {
        caja.arranque.store(false);
        auto iniciado =
            iniciar_instalador(caja.aplicacion(), instalador, sha256_en_hex(bueno), carpeta, false);
        if (iniciado) {
            ++arranques;
        } else {
            ++rechazos;
            ASSERT_EQ(iniciado.error(), "El instalador cambio despues de verificarlo");
        }
    }
    parar.store(true);
    intercambio.join();

    EXPECT_GT(arranques, 0u);
    EXPECT_GT(rechazos, 0u);
    const std::string dichos = esperar_archivo(quien, [&](const std::string& contenido) {
        return static_cast<std::size_t>(std::count(contenido.begin(), contenido.end(), '\n')) >=
               arranques;
    });
    std::size_t buenos = 0;
    std::size_t intrusos = 0;
    std::istringstream lineas(dichos);
    for (std::string linea; std::getline(lineas, linea);) {
        ++(linea == "bueno" ? buenos : intrusos);
    }
    EXPECT_EQ(intrusos, 0u) << "de " << arranques << " arranques";
    EXPECT_EQ(buenos, arranques);
}

// The register's libraries leave descriptors open across exec; the installer gets none of them.
TEST_F(Entrega, ElInstaladorSoloRecibeLaEntradaYLasSalidas) {
    const int suelto = ::open("/dev/null", O_RDONLY);
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    // The installer is this very test program, which knows the installer's arguments.
    const std::filesystem::path programa = carpeta / "instalador-0.3.0.exe";
    std::error_code error;
    std::filesystem::create_hard_link(*ruta_del_ejecutable(), programa, error);
    if (error) {
        std::filesystem::copy_file(*ruta_del_ejecutable(), programa);
    }
    // Read the program's own way: the test program is large in a sanitizer build.
    auto bytes = comun::leer_archivo(programa);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(
        iniciar_instalador(caja.aplicacion(), programa, sha256_en_hex(*bytes), carpeta, false));
    std::string esperados;
    for (int estandar : {0, 1, 2}) {
        if (::fcntl(estandar, F_GETFD) != -1) {
            esperados += std::to_string(estandar) + "\n";
        }
    }
    const std::filesystem::path descriptores = carpeta / "descriptores.txt";
    esperar_archivo(descriptores,
                    [&](const std::string&) { return std::filesystem::exists(descriptores); });
    EXPECT_EQ(leer_todo(descriptores), esperados);
    ::close(suelto);
    ::close(tubo[0]);
    ::close(tubo[1]);
}

// Neither a link put in the installer's place nor a FIFO there is read or started (and the FIFO
// does not hold the hand-over up).
TEST_F(Entrega, UnEnlaceOUnaFifoEnSuLugarNoSeAbren) {
    const std::filesystem::path enlace = carpeta / "instalador-0.3.0.exe";
    std::filesystem::create_symlink(instalador, enlace);
    const std::filesystem::path fifo = carpeta / "instalador-0.4.0.exe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0700), 0);
    for (const auto& [ruta, error] : {std::pair{enlace, ELOOP}, std::pair{fifo, EINVAL}}) {
        auto iniciado = iniciar_instalador(caja.aplicacion(), ruta, sha256, carpeta, false);
        ASSERT_FALSE(iniciado) << ruta;
        EXPECT_EQ(iniciado.error(), "No se pudo volver a leer el instalador: " +
                                        comun::texto_de_error_del_sistema(error));
    }
    EXPECT_TRUE(caja.pedidos.empty());
    EXPECT_FALSE(std::filesystem::exists(registro));
}

}  // namespace
}  // namespace impresora::actualizador
