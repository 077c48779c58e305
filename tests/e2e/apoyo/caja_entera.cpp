/*
 * Builds the setting the end-to-end tests run the real register in. Once per process, it makes a
 * temporary folder, certificates naming every known host, and private namespaces where those hosts
 * reach the loopback. Then, per CajaEntera, it sets up a temporary home with data, config and
 * cache folders, a private CUPS scheduler with a raw queue to the receipt-printer listener, and a
 * test server on the port of the built-in address. preparar_el_proceso must run before any
 * CajaEntera is built or certificados_del_proceso is called; both throw otherwise. Results come
 * back through the server's reports and requests and through registro.log, which the wait helpers
 * poll.
 */
#include "tests/e2e/apoyo/caja_entera.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "comun/hosts.hpp"
#include "comun/url/url.hpp"
#include "tests/e2e/apoyo/certificados.hpp"
#include "tests/e2e/apoyo/espacio_propio.hpp"

#ifndef VORBEL_CAJA_EJECUTABLE
#error "VORBEL_CAJA_EJECUTABLE names the program under test"
#endif
#ifndef PUNTO_DE_VENTA_DE_MUESTRA
#error "PUNTO_DE_VENTA_DE_MUESTRA names the sample point of sale page"
#endif

namespace caja::entera {

namespace {

// The per-process state that preparar_el_proceso fills once: the temporary folder and the
// certificates made in it.
struct Proceso {
    std::filesystem::path carpeta;
    Certificados certificados;
};

// Empty until preparar_el_proceso has finished; the other functions test this emptiness to enforce
// that order.
std::optional<Proceso>& proceso() {
    static std::optional<Proceso> unico;
    return unico;
}

// mkdtemp replaces the trailing six X's in place with a unique suffix and creates the folder.
// Because it edits the buffer through data(), the returned path is the folder actually created.
std::filesystem::path carpeta_temporal(const std::string& prefijo) {
    std::string plantilla =
        (std::filesystem::temp_directory_path() / (prefijo + "XXXXXX")).string();
    if (::mkdtemp(plantilla.data()) == nullptr) {
        throw std::runtime_error("mkdtemp " + plantilla);
    }
    return plantilla;
}

// Every host the program knows by heart, and one it does not: all lead to the test's loopback,
// and the test's certificate names them all, so a case can serve any of them (the relay's and the
// update site's too, on servers of its own).
std::vector<std::string> hosts_servidos() {
    namespace h = comun::hosts;
    // The first entry becomes the server certificate's subject, since crear_certificados uses
    // hosts.front() as the CN.
    std::vector<std::string> hosts = {std::string(h::HOST_CAJA), std::string(h::HOST_CAJA_PRUEBAS),
                                      std::string(h::HOST_DE_INICIO_DE_SESION), OTRO_SITIO};
    for (std::string_view host : h::HOSTS_DE_SALA) {
        hosts.emplace_back(host);
    }
    for (std::string_view dominio : h::DOMINIOS_DE_PAGO) {
        hosts.emplace_back(dominio);
    }
    return hosts;
}

const comun::Url& url_de_la_caja() {
    // Parsed on the first call. An invalid VORBEL_CAJA_URL throws from that call, and because the
    // static was not initialized, a later call parses again.
    static const comun::Url url = [] {
        auto analizada = comun::Url::analizar(VORBEL_CAJA_URL);
        if (!analizada) {
            throw std::runtime_error("VORBEL_CAJA_URL no es válida: " + analizada.error());
        }
        return *analizada;
    }();
    return url;
}

// One desktop session per test process, made on first use (inside the process's namespaces) and
// ended when the process exits.
caja::marco::prueba::Pantalla& pantalla() {
    // Held in a static unique_ptr, so the session is destroyed when the process exits normally.
    static std::unique_ptr<caja::marco::prueba::Pantalla> sesion =
        std::make_unique<caja::marco::prueba::Pantalla>();
    return *sesion;
}

std::string leer(const std::filesystem::path& ruta) {
    std::ifstream archivo(ruta, std::ios::binary);
    // A missing or unreadable file gives an empty string rather than an error.
    return {std::istreambuf_iterator<char>(archivo), {}};
}

// "[2026-12-14 13:45:00] INFO mensaje": the message, after the time and the level.
bool linea_con_mensaje(const std::string& linea, const std::string& mensaje) {
    // E.g. "[hora] INFO Listo": the first "] " ends the time and the next space ends the level.
    // Everything after that space must equal `mensaje` exactly, so a longer message that merely
    // starts the same way does not match.
    std::size_t fin_de_la_hora = linea.find("] ");
    if (fin_de_la_hora == std::string::npos) {
        return false;
    }
    // A line with a level but no space after it fails here.
    std::size_t fin_del_nivel = linea.find(' ', fin_de_la_hora + 2);
    return fin_del_nivel != std::string::npos &&
           linea.compare(fin_del_nivel + 1, std::string::npos, mensaje) == 0;
}

}  // namespace

void preparar_el_proceso() {
    // A second call does nothing, so the certificates are made and the namespaces entered only
    // once per process.
    if (proceso()) {
        return;
    }
    std::filesystem::path carpeta = carpeta_temporal("vorbel-caja-entera-");
    Certificados certificados = crear_certificados(carpeta, hosts_servidos());
    // Runs after the certificates exist, because the authority's file is read to add it to the
    // bundle trusted inside the namespace.
    entrar_en_un_espacio_propio(hosts_servidos(), certificados.autoridad, carpeta);
    proceso() = Proceso{.carpeta = carpeta, .certificados = certificados};
    // Removes the process's folder at exit, ignoring errors.
    std::atexit([] {
        std::error_code ignorado;
        std::filesystem::remove_all(proceso()->carpeta, ignorado);
    });
}

const Certificados& certificados_del_proceso() {
    if (!proceso()) {
        throw std::logic_error("preparar_el_proceso() antes de pedir sus certificados");
    }
    return proceso()->certificados;
}

std::string guion_de_la_pagina() {
    return R"JS(
const llamar = async (pedido) => {
  const texto = typeof pedido === 'string' ? pedido : JSON.stringify(pedido);
  return JSON.parse(await window.vorbelCaja.invocar('mensaje', { texto }));
};
const informar = (valor) => fetch('/informe', {
  method: 'POST', body: typeof valor === 'string' ? valor : JSON.stringify(valor) });
)JS";
}

// Wraps the body in an async function called at once, with a catch that posts "error de la pagina:
// ..." as a report. A failing script therefore ends esperar_informe with that text instead of
// letting the test run out its time.
std::string pagina_de_prueba(const std::string& cuerpo) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Caja de prueba</title>"
           "</head><body><script>" +
           guion_de_la_pagina() + "(async () => {\ntry {\n" + cuerpo +
           "\n} catch (error) { informar('error de la pagina: ' + error); }\n})();\n"
           "</script></body></html>";
}

// Starts with the built program; copiar_el_programa later points `ejecutable_` at the copy.
CajaEntera::CajaEntera() : ejecutable_(VORBEL_CAJA_EJECUTABLE) {
    if (!proceso()) {
        throw std::logic_error("preparar_el_proceso() antes de la primera caja");
    }
    carpeta_ = carpeta_temporal("vorbel-caja-");
    // These four subfolders are the ones entorno() points LOCALAPPDATA and the XDG variables at.
    for (const char* sub : {"local", "datos", "config", "cache"}) {
        std::filesystem::create_directories(carpeta_ / sub);
    }
    cupsd_ = std::make_unique<impresora::pruebas::CupsdDePrueba>();
    cupsd_->agregar_cola(COLA_DE_PRUEBA, ticketera_.dispositivo());
    caja::marco::prueba::ServidorHttp::Opciones opciones{
        .puerto = url_de_la_caja().puerto_efectivo().value_or(443)};
    // Only an https address gets the process's certificate and key; any other scheme is served
    // without them.
    if (url_de_la_caja().esquema() == "https") {
        opciones.certificado = proceso()->certificados.certificado.string();
        opciones.llave = proceso()->certificados.llave.string();
    }
    servidor_ = std::make_unique<caja::marco::prueba::ServidorHttp>(opciones);
    // Makes sure the display session exists before anything is started, so entorno() can name it.
    pantalla();
}

// The program is ended first, while the server and scheduler it may be using still exist; the
// folder is removed last, ignoring errors.
CajaEntera::~CajaEntera() {
    detener();
    servidor_.reset();
    cupsd_.reset();
    std::error_code ignorado;
    std::filesystem::remove_all(carpeta_, ignorado);
}

void CajaEntera::servir(const std::string& ruta, std::string html) {
    servidor_->pagina(ruta, std::move(html));
}

std::string la_muestra() {
    return leer(PUNTO_DE_VENTA_DE_MUESTRA);
}

void CajaEntera::servir_la_muestra(const std::string& ruta) {
    servir(ruta, la_muestra());
}

void CajaEntera::retener(const std::string& ruta) {
    servidor_->retener(ruta);
}

void CajaEntera::soltar(const std::string& ruta) {
    servidor_->soltar(ruta);
}

std::vector<std::string> CajaEntera::entorno() const {
    // Only PATH is inherited, with a minimal fallback when it is unset. Nothing else from the
    // parent environment is passed on.
    const char* path = std::getenv("PATH");
    return {
        "DISPLAY=" + pantalla().nombre(),
        "DBUS_SESSION_BUS_ADDRESS=" + pantalla().bus(),
        "HOME=" + carpeta_.string(),
        "LOCALAPPDATA=" + (carpeta_ / "local").string(),
        "XDG_DATA_HOME=" + (carpeta_ / "datos").string(),
        "XDG_CONFIG_HOME=" + (carpeta_ / "config").string(),
        "XDG_CACHE_HOME=" + (carpeta_ / "cache").string(),
        "XDG_RUNTIME_DIR=" + carpeta_.string(),
        "CUPS_SERVER=" + cupsd_->socket(),
        "PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"),
        "LANG=C.UTF-8",
        // No accessibility bus in the test session.
        "NO_AT_BRIDGE=1",
        "MESA_SHADER_CACHE_DISABLE=true",
    };
}

std::filesystem::path CajaEntera::copiar_el_programa() {
    const std::filesystem::path original(VORBEL_CAJA_EJECUTABLE);
    const std::filesystem::path carpeta = carpeta_ / "programa";
    std::filesystem::create_directories(carpeta);
    std::filesystem::copy_file(original, carpeta / original.filename(),
                               std::filesystem::copy_options::overwrite_existing);
    // The page bridge is found beside the executable.
    std::filesystem::copy(original.parent_path() / "puente-web", carpeta / "puente-web",
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    // From here on, both arrancar overloads and arrancar_otra_vez run the copy.
    ejecutable_ = (carpeta / original.filename()).string();
    return carpeta;
}

Programa& CajaEntera::arrancar(std::vector<std::string> argumentos) {
    // Runs in an empty folder string. Any earlier Programa is destroyed when the new one replaces
    // it.
    programa_ = std::make_unique<Programa>(std::move(argumentos), entorno(), "", ejecutable_);
    return *programa_;
}

Programa& CajaEntera::arrancar(std::vector<std::string> argumentos,
                               std::vector<std::string> entorno,
                               const std::filesystem::path& carpeta) {
    programa_ = std::make_unique<Programa>(std::move(argumentos), std::move(entorno),
                                           carpeta.string(), ejecutable_);
    return *programa_;
}

Programa& CajaEntera::programa() {
    if (!programa_) {
        throw std::logic_error("la caja no está arrancada");
    }
    return *programa_;
}

std::optional<int> CajaEntera::arrancar_otra_vez(std::vector<std::string> argumentos) {
    // A local Programa, so it is destroyed on return. The answer is whatever esperar_fin gives
    // within 60 seconds.
    Programa segundo(std::move(argumentos), entorno(), "", ejecutable_);
    return segundo.esperar_fin(std::chrono::seconds(60));
}

void CajaEntera::detener() {
    programa_.reset();
}

std::expected<std::string, std::string> CajaEntera::esperar_informe(
    std::chrono::milliseconds limite) {
    const auto hasta = std::chrono::steady_clock::now() + limite;
    for (;;) {
        // The output closes once every copy of the program has ended (a restarted one holds it).
        const bool terminado =
            programa_ && programa_->esperar_cierre_de_la_salida(std::chrono::milliseconds(0));
        // The time left decides the slice. E.g. with 250 ms left, the waits are 100, 100, then 50
        // ms. Once past the deadline, `resto` is negative and clamps to 0.
        const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(
            hasta - std::chrono::steady_clock::now());
        // Looked at in slices, so an end is seen soon; a report sent just before the end counts.
        auto informe =
            servidor_->esperar_informe(terminado ? std::chrono::milliseconds(0)
                                                 : std::clamp(resto, std::chrono::milliseconds(0),
                                                              std::chrono::milliseconds(100)));
        if (informe) {
            return *informe;
        }
        // Reached only when, after the output closed, even a zero wait found no report.
        if (terminado) {
            // Waits for the exit code briefly, only to put it in the message.
            auto codigo = programa_->esperar_fin(std::chrono::seconds(5));
            return std::unexpected("la caja terminó sin que la página informara (código " +
                                   (codigo ? std::to_string(*codigo) : std::string("desconocido")) +
                                   "); registro:\n" + registro());
        }
        // Checked after the wait, so the server is looked at at least once even with a zero limit.
        if (std::chrono::steady_clock::now() >= hasta) {
            return std::unexpected("la página no informó a tiempo; registro:\n" + registro());
        }
    }
}

std::vector<std::string> CajaEntera::pedidos() const {
    return servidor_->pedidos();
}

bool CajaEntera::esperar_pedido(const std::string& ruta, std::chrono::milliseconds limite) const {
    return servidor_->esperar_pedido(ruta, limite);
}

std::filesystem::path CajaEntera::carpeta_de_datos() const {
    // The LOCALAPPDATA folder set by entorno(), followed by the program's own folder name.
    return carpeta_ / "local" / "VorbelCaja";
}

std::string CajaEntera::registro() const {
    return leer(carpeta_de_datos() / "registro.log");
}

bool CajaEntera::esperar_en_el_registro(const std::string& mensaje,
                                        std::chrono::milliseconds limite) const {
    auto hasta = std::chrono::steady_clock::now() + limite;
    for (;;) {
        // Rereads the whole log each round, so a line that was already there before the wait
        // started also counts.
        std::istringstream lineas(registro());
        for (std::string linea; std::getline(lineas, linea);) {
            if (linea_con_mensaje(linea, mensaje)) {
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= hasta) {
            return false;
        }
        // The log is a plain file the program appends to: read it again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::filesystem::path CajaEntera::manejar_https_fuera() {
    std::filesystem::path abiertas = carpeta_ / "abiertas-fuera";
    std::filesystem::path manejador = carpeta_ / "abrir-fuera.sh";
    // The script appends its first argument, one per line, to the returned file, replacing any
    // script written by an earlier call.
    std::ofstream(manejador) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << abiertas.string()
                             << "'\n";
    // Setting owner_all makes the script executable; it replaces whatever permissions the file
    // had.
    std::filesystem::permissions(manejador, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(carpeta_ / "datos" / "applications");
    std::ofstream(carpeta_ / "datos" / "applications" / "navegador-de-prueba.desktop")
        << "[Desktop Entry]\nType=Application\nName=Navegador de prueba\nExec="
        << manejador.string() << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    // Goes under the XDG_CONFIG_HOME folder made by the constructor and makes the desktop entry
    // above the default for both http and https.
    std::ofstream(carpeta_ / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=navegador-de-prueba.desktop\n"
        << "x-scheme-handler/http=navegador-de-prueba.desktop\n";
    return abiertas;
}

}  // namespace caja::entera
