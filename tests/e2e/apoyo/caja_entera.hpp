#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "caja/tests/escritorio/pantalla.hpp"
#include "caja/tests/escritorio/programa.hpp"
#include "caja/tests/escritorio/servidor_http.hpp"
#include "impresora/tests/cupsd_de_prueba.hpp"
#include "impresora/tests/impresora_de_red.hpp"
#include "tests/e2e/apoyo/certificados.hpp"

namespace caja::entera {

using caja::marco::prueba::Programa;

// The raw queue of the private scheduler, whose device is the test's receipt-printer listener.
inline constexpr const char* COLA_DE_PRUEBA = "Ticketera";

// A site that is not the point of sale's. The test serves it too: the window decides on a web
// address once its server answers.
// (Every host of comun/hosts.hpp leads to the test's loopback as well.)
inline constexpr const char* OTRO_SITIO = "otro-sitio.example.net";

// Once per test process, before any thread starts: the process's own namespaces, with the point of
// sale's hosts on the loopback and a certificate authority of its own trusted (needs root).
void preparar_el_proceso();

// The process's authority and the server certificate it signed for every host above, for a
// case's own servers (a relay, an update site) on other loopback ports.
const Certificados& certificados_del_proceso();

// The helpers every test page uses: `llamar(pedido)` sends one message to the register (an object
// or a text) and gives the parsed reply; `informar(valor)` posts a report to the test.
std::string guion_de_la_pagina();
// A page whose script runs `cuerpo` inside an async function, after the helpers.
std::string pagina_de_prueba(const std::string& cuerpo);
// The project's sample point of sale, as a page.
std::string la_muestra();

// The whole register as a user runs it: the real program, its data and browser folders in a
// folder of the test, its own display, window manager and session bus, a private CUPS scheduler
// with a raw queue to a listener, and the point of sale served by the test at the program's
// built-in https address. What the page reports comes back to the test server.
class CajaEntera {
  public:
    CajaEntera();
    CajaEntera(const CajaEntera&) = delete;
    CajaEntera& operator=(const CajaEntera&) = delete;
    ~CajaEntera();

    // Serves a page of the point of sale; "/" is the one the window opens.
    void servir(const std::string& ruta, std::string html);
    // Serves the project's sample point of sale.
    void servir_la_muestra(const std::string& ruta = "/");
    // Requests of the path wait until `soltar`, so a page can wait for the test.
    void retener(const std::string& ruta);
    void soltar(const std::string& ruta);

    // A copy of the program with its page bridge beside it, in the test's folder, which later
    // starts run: for cases that need files beside the executable (an installed copy's
    // uninstall.exe).
    std::filesystem::path copiar_el_programa();

    // Starts the register; it runs until `detener` or the end of the fixture (a copy it restarts
    // too).
    Programa& arrancar(std::vector<std::string> argumentos = {});
    // The same with an environment of the test's (from `entorno`) and started in `carpeta`.
    Programa& arrancar(std::vector<std::string> argumentos, std::vector<std::string> entorno,
                       const std::filesystem::path& carpeta);
    Programa& programa();
    // A second start of the program while the first runs: its exit code, once it ends.
    std::optional<int> arrancar_otra_vez(std::vector<std::string> argumentos = {});
    // Ends the running register (it has no exit of its own but the tray).
    void detener();

    // The next report a page posted; or why none came: the time ran out, or the register (and
    // any copy it restarted) ended first, which ends the wait at once.
    std::expected<std::string, std::string> esperar_informe(
        std::chrono::milliseconds limite = std::chrono::seconds(60));

    // The paths the point of sale's server was asked for, in order.
    std::vector<std::string> pedidos() const;
    // Whether the point of sale's server has been asked for the path, waiting for it.
    bool esperar_pedido(const std::string& ruta,
                        std::chrono::milliseconds limite = std::chrono::seconds(60)) const;

    std::filesystem::path carpeta_de_datos() const;
    std::string registro() const;
    // Waits until registro.log holds this line (its message, after the time and level).
    bool esperar_en_el_registro(const std::string& mensaje,
                                std::chrono::milliseconds limite = std::chrono::seconds(60)) const;

    // Hands https addresses opened "outside" to a handler of the test, which writes each one to
    // the returned file.
    std::filesystem::path manejar_https_fuera();

    std::vector<std::string> entorno() const;
    const std::filesystem::path& carpeta() const { return carpeta_; }
    impresora::pruebas::CupsdDePrueba& cupsd() { return *cupsd_; }
    impresora::pruebas::ImpresoraDeRed& ticketera() { return ticketera_; }

  private:
    std::filesystem::path carpeta_;
    std::string ejecutable_;
    std::unique_ptr<impresora::pruebas::CupsdDePrueba> cupsd_;
    impresora::pruebas::ImpresoraDeRed ticketera_;
    std::unique_ptr<caja::marco::prueba::ServidorHttp> servidor_;
    std::unique_ptr<Programa> programa_;
};

}  // namespace caja::entera
