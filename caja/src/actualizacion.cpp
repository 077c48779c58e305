/*
 * Adapts the shell's application to the updater's interface and builds the update thread's
 * parameters. `aplicacion_para_actualizar` turns a weak pointer to the application into three
 * callbacks. Each other function passes that view, the "actualizacion" folder under the data
 * folder, and the shell's channel to the updater. The static_assert makes the shell's channel and
 * the updater's channel agree at compile time.
 */
#include "caja/src/actualizacion.hpp"

#include "caja/src/bandeja_caja.hpp"
#include "caja/src/contexto/identidad.hpp"
#include "caja/src/ventana_caja.hpp"

namespace caja {

namespace actualizador = impresora::actualizador;

static_assert(CANAL_DE_ACTUALIZACION == actualizador::CANAL_DE_ACTUALIZACIONES,
              "the shell and the manifest check must speak of one channel");

namespace {

std::filesystem::path carpeta_de_actualizacion(const std::filesystem::path& carpeta_de_datos) {
    return carpeta_de_datos / "actualizacion";
}

}  // namespace

// `shared_from_this` needs the application to be owned by a shared_ptr. If it is gone when a
// callback runs, the state query returns a default `EstadoDeVentana`, and removing the tray or
// exiting does nothing.
actualizador::Aplicacion aplicacion_para_actualizar(marco::Aplicacion& aplicacion) {
    // Weak: the update thread outlives nothing it should keep alive.
    std::weak_ptr<marco::Aplicacion> debil = aplicacion.shared_from_this();
    return actualizador::Aplicacion{
        .estado_ventana =
            [debil] {
                auto app = debil.lock();
                if (!app) {
                    return actualizador::EstadoDeVentana{};
                }
                const EstadoVisible estado = estado_ventana(*app);
                return actualizador::EstadoDeVentana{.oculta = estado.escondida,
                                                     .minimizada = estado.minimizada};
            },
        .quitar_bandeja =
            [debil] {
                auto app = debil.lock();
                if (!app) {
                    return;
                }
                // On the main thread the tray is removed at once. Otherwise a task is posted that
                // locks the weak pointer again, because the application may be gone by the time it
                // runs. The posting result is discarded.
                if (app->en_el_hilo_principal()) {
                    app->quitar_bandeja(ID_BANDEJA);
                    return;
                }
                (void)app->en_hilo_principal([debil] {
                    if (auto viva = debil.lock()) {
                        viva->quitar_bandeja(ID_BANDEJA);
                    }
                });
            },
        .salir =
            [debil] {
                if (auto app = debil.lock()) {
                    app->salir(0);
                }
            },
    };
}

bool instalar_pendiente_al_arrancar(marco::Aplicacion& aplicacion,
                                    const std::filesystem::path& carpeta_de_datos, bool instalado,
                                    bool escondida) {
    return actualizador::instalar_al_arrancar(aplicacion_para_actualizar(aplicacion),
                                              carpeta_de_actualizacion(carpeta_de_datos),
                                              CANAL_DE_ACTUALIZACION, instalado, escondida);
}

actualizador::Actualizador actualizador_de_la_caja(
    marco::Aplicacion& aplicacion, const impresora::Config& config,
    const std::filesystem::path& carpeta_de_datos,
    std::shared_ptr<impresora::Actividad> actividad) {
    // One folder serves as both `carpeta` and `carpeta_intentos`.
    const std::filesystem::path carpeta = carpeta_de_actualizacion(carpeta_de_datos);
    actualizador::Aplicacion vista = aplicacion_para_actualizar(aplicacion);
    // The first check waits 60 seconds. `creada` is stamped when these parameters are built, and
    // the same application view goes into both the idle gate and `InstalarYa`.
    return actualizador::Actualizador{
        .url = config.urlActualizaciones,
        .version = std::string(contexto::texto_de_version),
        .carpeta = carpeta,
        .carpeta_intentos = carpeta,
        .espera_inicial = std::chrono::seconds(60),
        .producto = contexto::nombre_del_producto,
        .canal = CANAL_DE_ACTUALIZACION,
        .manifiesto = "actualizacion-caja.json",
        .ejecutable = "vorbel-caja.exe",
        .es_copia_instalada = &actualizador::es_copia_instalada,
        .caja_desocupada = actualizador::CajaDesocupada{.aplicacion = vista,
                                                        .actividad = std::move(actividad),
                                                        .creada = std::chrono::steady_clock::now()},
        .instalar_ya = actualizador::InstalarYa{.aplicacion = vista, .carpeta = carpeta},
        .borrar_carpeta = true,
    };
}

// Copies the shell's update data into the updater's type, turning `canal` into a `std::string`.
std::string atender_actualizacion(const nlohmann::json& pedido, marco::Aplicacion& aplicacion,
                                  const DatosActualizacion& datos) {
    return actualizador::atender_actualizacion(
        pedido, aplicacion_para_actualizar(aplicacion),
        actualizador::DatosActualizacion{.carpeta = datos.carpeta,
                                         .canal = std::string(datos.canal),
                                         .instalado = datos.instalado});
}

}  // namespace caja
