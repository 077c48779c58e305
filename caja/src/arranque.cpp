#include "caja/src/arranque.hpp"

#include "caja/src/actualizacion.hpp"
#include "impresora/src/actualizador/entrega.hpp"
#include "impresora/src/actualizador/red/bajar.hpp"

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "caja/src/bandeja_caja.hpp"
#include "caja/src/contexto/identidad.hpp"
#include "caja/src/equipo/arranque.hpp"
#include "caja/src/estados.hpp"
#include "caja/src/marca_de_arranque.hpp"
#include "caja/src/marco/arranque.hpp"
#include "caja/src/marco/perfil.hpp"
#include "caja/src/marco/proceso.hpp"
#include "caja/src/registro_de_arranque.hpp"
#include "caja/src/ventana_caja.hpp"
#include "comun/carpetas.hpp"
#include "comun/hosts.hpp"
#include "comun/panico.hpp"
#include "comun/rutas.hpp"
#include "impresora/src/guardado.hpp"
#include "impresora/src/impresion_local.hpp"
#include "impresora/src/registro.hpp"
#include "impresora/src/sala/red/red_del_sistema.hpp"
#include "impresora/src/sala/sala.hpp"

namespace caja {

namespace {

using impresora::NIVEL_ERROR;
using impresora::NIVEL_INFO;
using impresora::registrar_linea;

// A long-lived worker: unnamed, detached, ended only with the process. Not having one is fatal.
void iniciar_hilo_suelto(std::function<void()> cuerpo) {
    try {
        std::thread([cuerpo = std::move(cuerpo)] { comun::ejecutar_protegido(cuerpo); }).detach();
    } catch (const std::system_error& error) {
        comun::panico(fmt::format("failed to spawn thread: {}", error.what()));
    }
}

// The browser's data: its folder, the point of sale's address and the record the page's device
// messages read.
std::expected<DatosEquipo, std::string> preparar_navegador(marco::Aplicacion& aplicacion) {
    // The browser data folder; without it the window has nowhere to keep its profile.
    auto carpeta_webview = aplicacion.carpeta_local_de_datos();
    if (!carpeta_webview) {
        return std::unexpected(carpeta_webview.error());
    }
    registrar_linea(NIVEL_INFO, fmt::format("Carpeta de datos de WebView2: {}",
                                            comun::texto_de_ruta(*carpeta_webview)));

    // Wait for a browser left by an earlier run to let go of the profile's lock file.
    equipo::esperar_lockfile(marco::cerrojo_del_perfil(*carpeta_webview));

    // The point of sale's address: a build constant, so a failure is a broken build.
    auto url_caja = comun::Url::analizar(comun::hosts::URL_CAJA);
    if (!url_caja) {
        comun::panico(fmt::format("VORBEL_CAJA_URL debe ser una URL http o https valida: {}",
                                  url_caja.error()));
    }

    // Set aside the point of sale's stored browser data when its device record asks for it.
    equipo::quitar_temporales_abandonados(*carpeta_webview);
    equipo::apartar_base_anterior(*carpeta_webview, *url_caja, impresora::carpeta_de_datos());

    DatosEquipo datos{.carpeta_webview = std::move(*carpeta_webview),
                      .url_caja = std::move(*url_caja)};
    aplicacion.registrar(std::make_shared<DatosEquipo>(datos));
    return datos;
}

// Start at login is turned on once per data folder: the mark is made first, so a user who turns
// it off later is not overruled, and a failed attempt is not repeated.
void configurar_arranque_al_iniciar_sesion(marco::Aplicacion& aplicacion,
                                           const std::filesystem::path& carpeta) {
    if (auto creada = comun::crear_carpetas(carpeta); !creada) {
        registrar_linea(NIVEL_ERROR,
                        fmt::format("No se pudo guardar la marca de arranque: {}", creada.error()));
        return;
    }
    auto marca = crear_marca_nueva(carpeta / NOMBRE_DE_LA_MARCA);
    if (!marca) {
        registrar_linea(NIVEL_ERROR,
                        fmt::format("No se pudo guardar la marca de arranque: {}", marca.error()));
        return;
    }
    if (!*marca) {
        return;
    }
    if (auto encendido = aplicacion.habilitar_arranque_al_iniciar_sesion(); !encendido) {
        registrar_linea(NIVEL_ERROR, fmt::format("No se pudo encender el arranque con Windows: {}",
                                                 encendido.error()));
    }
}

}  // namespace

PiezasDelArranque piezas_del_sistema() {
    auto argumentos = marco::argumentos_del_proceso();
    return PiezasDelArranque{
        .argumentos = argumentos ? std::move(*argumentos) : std::vector<std::string>{},
        .ruta_del_ejecutable = marco::ruta_del_ejecutable,
        .fabrica = impresora::crear_impresion,
        .vigilar =
            [](std::shared_ptr<impresora::Impresion> impresion,
               std::shared_ptr<impresora::Cambios> cambios) {
                impresora::vigilar_cambios(std::move(impresion), std::move(cambios));
            },
        .actualizar =
            [](impresora::actualizador::Actualizador actualizador) {
                impresora::actualizador::hilo_actualizaciones(std::move(actualizador));
            },
    };
}

BanderasDeArranque calcular_banderas(const impresora::Config& config,
                                     const PiezasDelArranque& piezas) {
    BanderasDeArranque banderas;
    if (config.actualizarSolo && piezas.ruta_del_ejecutable) {
        if (auto ejecutable = piezas.ruta_del_ejecutable()) {
            banderas.instalado = impresora::actualizador::es_copia_instalada(*ejecutable);
        }
    }
    for (std::size_t i = 1; i < piezas.argumentos.size(); ++i) {
        if (piezas.argumentos[i] == ARGUMENTO_ESCONDIDA) {
            banderas.escondida = true;
        }
    }
    return banderas;
}

std::expected<void, std::string> al_arrancar(marco::Aplicacion& aplicacion,
                                             const PiezasDelArranque& piezas) {
    // 1-4: the data folder, the log, the panic hook, and the first line of the run.
    auto carpeta_de_datos = preparar_carpeta_de_datos();
    if (!carpeta_de_datos) {
        // No log can exist without the folder: the start fails and says why on standard error.
        return std::unexpected(carpeta_de_datos.error());
    }
    const std::filesystem::path carpeta = std::move(*carpeta_de_datos);
    abrir_registro(carpeta);
    instalar_gancho_de_panico();
    registrar_linea(NIVEL_INFO, fmt::format("{} {} arrancando", contexto::nombre_del_producto,
                                            contexto::texto_de_version));

    // 5-9: the browser's data folder and profile, the point of sale's address, DatosEquipo.
    auto equipo = preparar_navegador(aplicacion);
    if (!equipo) {
        return std::unexpected(equipo.error());
    }

    // 10: config.json.
    const impresora::Config config = impresora::leer_config(carpeta);

    // 11: an installation left pending by an earlier run.
    const BanderasDeArranque banderas = calcular_banderas(config, piezas);
    if (instalar_pendiente_al_arrancar(aplicacion, carpeta, banderas.instalado,
                                       banderas.escondida)) {
        return {};  // the installer takes over; no window, no tray, no threads
    }

    // 12: what the page's update actions need.
    aplicacion.registrar(std::make_shared<DatosActualizacion>(DatosActualizacion{
        .carpeta = carpeta / "actualizacion",
        .canal = CANAL_DE_ACTUALIZACION,
        .instalado = banderas.instalado,
    }));

    // 13: the saved pairing.
    const std::filesystem::path ruta_sala = carpeta / "sala.json";
    auto sala = std::make_shared<impresora::Sala>(ruta_sala, config.destinos,
                                                  impresora::cargar_guardado(ruta_sala));

    // 14: the printer port and what it shares, then the worker threads.
    auto actividad = std::make_shared<impresora::Actividad>();
    std::shared_ptr<impresora::Impresion> impresion = piezas.fabrica(actividad);
    auto cambios = std::make_shared<impresora::Cambios>();
    iniciar_hilo_suelto(
        [vigilar = piezas.vigilar, impresion, cambios] { vigilar(impresion, cambios); });
    iniciar_hilo_suelto(
        [sala, impresion, cambios] { impresora::hilo_sala(sala, impresion, cambios); });

    // 15: the shared states, before the window can send a message.
    aplicacion.registrar(sala);
    aplicacion.registrar(cambios);
    aplicacion.registrar(actividad);
    aplicacion.registrar(std::make_shared<PrimerOcultamiento>());
    aplicacion.registrar(std::make_shared<CargasDeLaCaja>());

    // 16: start at login, once.
    configurar_arranque_al_iniciar_sesion(aplicacion, carpeta);

    // 17, 18: the window and the tray; the register cannot work without them.
    if (auto ventana = crear_ventana_caja(aplicacion, equipo->url_caja, banderas.escondida);
        !ventana) {
        return ventana;
    }
    if (auto bandeja = crear_bandeja_caja(aplicacion); !bandeja) {
        return bandeja;
    }

    // 19: the update thread.
    if (!config.actualizarSolo) {
        registrar_linea(NIVEL_INFO, "No se buscan actualizaciones: apagado en config.json");
        return {};
    }
    if (piezas.actualizar) {
        iniciar_hilo_suelto([actualizar = piezas.actualizar,
                             parametros = actualizador_de_la_caja(aplicacion, config, carpeta,
                                                                  actividad)]() mutable {
            actualizar(std::move(parametros));
        });
    }
    return {};
}

marco::AlArrancar crear_al_arrancar(PiezasDelArranque piezas) {
    return [piezas = std::move(piezas)](marco::Aplicacion& aplicacion) {
        return al_arrancar(aplicacion, piezas);
    };
}

}  // namespace caja
