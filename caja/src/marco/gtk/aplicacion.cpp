#include "caja/src/marco/gtk/aplicacion.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "caja/src/marco/arranque.hpp"
#include "caja/src/marco/carpetas.hpp"
#include "caja/src/marco/cerrojo.hpp"
#include "caja/src/marco/gtk/bandeja.hpp"
#include "caja/src/marco/gtk/guion_de_llegada.hpp"
#include "caja/src/marco/gtk/perfil.hpp"
#include "caja/src/marco/gtk/proteger.hpp"
#include "caja/src/marco/gtk/puente.hpp"
#include "caja/src/marco/gtk/ventana.hpp"
#include "caja/src/marco/hilo_con_fila.hpp"
#include "caja/src/marco/instancia_unica.hpp"
#include "caja/src/marco/perfil.hpp"
#include "caja/src/marco/proceso.hpp"
#include "comun/panico.hpp"

namespace caja::marco::gtk {

namespace {

// Hands an address to the user's default handler; false when it was not accepted. GIO's lookup of
// the handler reads the user's files, so it may take its time.
bool abrir_con_el_manejador_del_escritorio(const std::string& direccion) {
    GError* error = nullptr;
    gboolean aceptada = g_app_info_launch_default_for_uri(direccion.c_str(), nullptr, &error);
    if (error != nullptr) {
        g_error_free(error);
    }
    return aceptada;
}

// Wakes the GTK loop to run the main thread's queue: at most one wake-up waits at a time.
class Despertador {
  public:
    void despertar() {
        if (pendiente_.exchange(true)) {
            return;
        }
        g_idle_add_full(G_PRIORITY_DEFAULT, al_despertar, this, nullptr);
    }

    void atender_con(HiloPrincipal* hilo) { hilo_ = hilo; }

  private:
    static gboolean al_despertar(gpointer propio) {
        auto* despertador = static_cast<Despertador*>(propio);
        despertador->pendiente_ = false;
        if (despertador->hilo_ != nullptr) {
            proteger([&] { despertador->hilo_->ejecutar_pendientes(); });
        }
        return G_SOURCE_REMOVE;
    }

    std::atomic<bool> pendiente_{false};
    HiloPrincipal* hilo_ = nullptr;
};

// How long a closing copy waits for WebKit's processes to end before it goes all the same; the
// next copy still finds the profile held until they have (its start-up waits for that too).
constexpr std::chrono::seconds ESPERA_DE_LOS_PROCESOS_DEL_NAVEGADOR{10};

// Runs what the loop has pending until listo holds or the time is up; whether it holds.
bool atender_el_bucle_hasta(const std::function<bool()>& listo,
                            std::chrono::steady_clock::time_point limite) {
    while (true) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (listo()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= limite) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// WebKit's network and web processes end once the profile is let go of and the loop has run what
// that queued; each holds the profile's lock until then (the profile shares it with them), so the
// lock coming free is the sign that none of them still writes to the profile.
void esperar_a_los_procesos_del_navegador(const std::filesystem::path& cerrojo,
                                          std::chrono::steady_clock::time_point limite) {
    atender_el_bucle_hasta([&] { return !cerrojo_ocupado(cerrojo); }, limite);
}

// A web process only notices that its window has gone when its main thread gets to it: on a busy
// machine that takes seconds, and WebKit's own watchdog ends it only after ten, all the while
// holding the profile's lock that the next copy waits for. It keeps none of the profile's data
// (the network process does), so a closing copy ends it, but only once its page has run a bare
// script sent after everything else (messages to a web process are handled in order): by then the
// page has had every answer, the one that asked for this restart too, and has gone on with it. A
// page still busy when the time is up keeps its process, which ends with its connection.
void terminar_procesos_web(const std::vector<WebKitWebView*>& vistas,
                           std::chrono::steady_clock::time_point limite) {
    std::vector<std::shared_ptr<bool>> corridos;
    for (WebKitWebView* vista : vistas) {
        corridos.push_back(std::make_shared<bool>(false));
        al_volver_el_guion(vista, [corrido = corridos.back()] { *corrido = true; });
    }
    atender_el_bucle_hasta(
        [&] { return std::ranges::all_of(corridos, [](const auto& corrido) { return *corrido; }); },
        limite);
    for (std::size_t i = 0; i < vistas.size(); ++i) {
        if (*corridos[i]) {
            webkit_web_view_terminate_web_process(vistas[i]);
        }
    }
}

GdkPixbuf* imagen_de(const Icono& icono) {
    if (icono.ancho == 0 || icono.alto == 0 ||
        icono.rgba.size() != static_cast<size_t>(icono.ancho) * icono.alto * 4) {
        return nullptr;
    }
    GBytes* pixeles = g_bytes_new(icono.rgba.data(), icono.rgba.size());
    GdkPixbuf* imagen = gdk_pixbuf_new_from_bytes(
        pixeles, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icono.ancho),
        static_cast<int>(icono.alto), static_cast<int>(icono.ancho) * 4);
    g_bytes_unref(pixeles);
    return imagen;
}

std::string carpeta_actual() {
    std::error_code error;
    std::filesystem::path carpeta = std::filesystem::current_path(error);
    return error ? std::string() : carpeta.string();
}

class AplicacionGtk final : public Aplicacion {
  public:
    AplicacionGtk(Constructor constructor, Contexto contexto,
                  std::shared_ptr<Despertador> despertador, std::shared_ptr<HiloPrincipal> hilo)
        : Aplicacion(hilo),
          despertador_(std::move(despertador)),
          al_arrancar_(std::move(constructor.al_arrancar)),
          complementos_(std::move(constructor.complementos)) {
        servicios_ = std::make_shared<ServiciosDelPuente>(ServiciosDelPuente{
            .contexto = std::move(contexto),
            .manejador = std::move(constructor.manejador_de_comandos),
            .hilo = std::move(hilo),
        });
    }

    ~AplicacionGtk() override {
        if (icono_ != nullptr) {
            g_object_unref(icono_);
        }
    }

    std::expected<void, std::string> iniciar_complementos() {
        for (const Complemento& complemento : complementos_) {
            if (const auto* unica = std::get_if<InstanciaUnica>(&complemento)) {
                auto iniciada = iniciar_instancia_unica(*unica);
                if (!iniciada) {
                    return iniciada;
                }
            } else {
                arranque_ = std::get<ArranqueAlIniciarSesion>(complemento);
            }
        }
        return {};
    }

    std::expected<void, std::string> abrir_escritorio() {
        if (!gtk_init_check(nullptr, nullptr)) {
            return std::unexpected(std::string("could not open the desktop (no display?)"));
        }
        g_set_prgname(servicios_->contexto.identificador.c_str());
        if (servicios_->contexto.icono) {
            icono_ = imagen_de(*servicios_->contexto.icono);
            if (icono_ != nullptr) {
                gtk_window_set_default_icon(icono_);
            }
        }
        despertador_->atender_con(&hilo());
        return {};
    }

    void ejecutar() override {
        hilo().adoptar_hilo_actual();
        // Whatever was posted while the application was being built runs first.
        despertador_->despertar();
        g_idle_add_full(G_PRIORITY_HIGH, al_estar_listo, this, nullptr);
        gtk_main();
        terminar();
    }

    void salir(int codigo) override {
        auto publicado = en_hilo_principal([this, codigo] {
            codigo_ = codigo;
            gtk_main_quit();
        });
        if (!publicado) {
            terminar_proceso(codigo);
        }
    }

    void reiniciar_ahora() override {
        auto publicado = en_hilo_principal([this] {
            reiniciar_ = true;
            codigo_ = 0;
            gtk_main_quit();
        });
        if (!publicado) {
            // Asked for while the closing copy waits for WebKit's processes (an answer's
            // restart that comes due then): the copy restarts once they have ended.
            if (hilo().es_el_actual()) {
                reiniciar_ = true;
                codigo_ = 0;
                return;
            }
            soltar_guardia();
            terminar_proceso(codigo_tras_reiniciar(lanzar_de_nuevo()));
        }
    }

    std::expected<std::filesystem::path, std::string> carpeta_local_de_datos() const override {
        return marco::carpeta_local_de_datos(servicios_->contexto.identificador);
    }

    bool abrir_fuera(const std::string& direccion) override {
        return abrir_con_el_manejador_del_escritorio(direccion);
    }

    // The job holds nothing of the application: the program may be closing meanwhile.
    std::expected<void, std::string> abrir_fuera_aparte(
        std::string direccion, std::function<void(bool aceptada)> al_saber) override {
        auto encargada = hacia_el_escritorio_.encargar(
            [direccion = std::move(direccion), al_saber = std::move(al_saber)] {
                bool aceptada = abrir_con_el_manejador_del_escritorio(direccion);
                if (al_saber) {
                    al_saber(aceptada);
                }
            });
        if (!encargada) {
            return std::unexpected("la fila hacia el escritorio " + encargada.error());
        }
        return {};
    }

    std::expected<void, std::string> habilitar_arranque_al_iniciar_sesion() override {
        if (!arranque_) {
            return std::unexpected(std::string(ARRANQUE_NO_REGISTRADO));
        }
        auto configuracion = carpeta_de_configuracion();
        if (!configuracion) {
            return std::unexpected(configuracion.error());
        }
        auto ejecutable = ruta_del_ejecutable();
        if (!ejecutable) {
            return std::unexpected(ejecutable.error());
        }
        return escribir_entrada_de_arranque(
            ruta_de_entrada_de_arranque(*configuracion, servicios_->contexto.identificador),
            entrada_de_arranque(arranque_->nombre, *ejecutable, arranque_->argumentos));
    }

  protected:
    std::expected<std::shared_ptr<Ventana>, std::string> construir_ventana(
        ConfiguracionDeVentana configuracion) override {
        if (!perfil_) {
            auto carpeta = carpeta_local_de_datos();
            if (!carpeta) {
                return std::unexpected(carpeta.error());
            }
            auto perfil = Perfil::crear(*carpeta, servicios_->contexto);
            if (!perfil) {
                return std::unexpected(perfil.error());
            }
            perfil_ = std::move(*perfil);
        }
        std::weak_ptr<Aplicacion> debil = weak_from_this();
        return VentanaGtk::crear(std::move(configuracion), perfil_->contexto_web(), servicios_,
                                 [debil, this](const std::string& etiqueta) {
                                     if (debil.lock()) {
                                         olvidar_ventana(etiqueta);
                                     }
                                 });
    }

    std::expected<std::shared_ptr<Bandeja>, std::string> construir_bandeja(
        ConfiguracionDeBandeja configuracion) override {
        GdkPixbuf* icono = configuracion.icono_de_la_aplicacion ? icono_ : nullptr;
        return BandejaGtk::crear(std::move(configuracion), icono, weak_from_this(),
                                 hilo_compartido());
    }

    void retirar_bandeja(const std::shared_ptr<Bandeja>& bandeja) override {
        static_cast<BandejaGtk&>(*bandeja).retirar();
    }

  private:
    std::expected<void, std::string> iniciar_instancia_unica(const InstanciaUnica& unica) {
        auto propios = argumentos_del_proceso();
        SegundoArranque propio{.argumentos = propios ? *propios : std::vector<std::string>{},
                               .carpeta = carpeta_actual()};
        auto al_segundo_arranque = unica.al_segundo_arranque;
        std::weak_ptr<Aplicacion> debil = weak_from_this();
        auto ruta = ruta_de_la_guardia(servicios_->contexto.identificador);
        if (!ruta) {
            return std::unexpected(ruta.error());
        }
        auto tomada = GuardiaDeInstancia::tomar(
            *ruta, propio, [debil, al_segundo_arranque](SegundoArranque arranque) {
                auto aplicacion = debil.lock();
                if (!aplicacion || !al_segundo_arranque) {
                    return;
                }
                (void)aplicacion->en_hilo_principal(
                    [debil, al_segundo_arranque, arranque = std::move(arranque)]() mutable {
                        if (auto viva = debil.lock()) {
                            al_segundo_arranque(*viva, std::move(arranque.argumentos),
                                                std::move(arranque.carpeta));
                        }
                    });
            });
        if (!tomada) {
            return std::unexpected(tomada.error());
        }
        if (std::holds_alternative<GuardiaDeInstancia::Entregado>(*tomada)) {
            terminar_proceso(0);
        }
        std::lock_guard bloqueo(guardia_mutex_);
        guardia_ = std::move(std::get<std::unique_ptr<GuardiaDeInstancia>>(*tomada));
        return {};
    }

    void soltar_guardia() {
        std::lock_guard bloqueo(guardia_mutex_);
        guardia_.reset();
    }

    static gboolean al_estar_listo(gpointer propia) {
        auto* aplicacion = static_cast<AplicacionGtk*>(propia);
        proteger([&] {
            if (!aplicacion->al_arrancar_) {
                return;
            }
            auto arrancada = aplicacion->al_arrancar_(*aplicacion);
            if (!arrancada) {
                comun::panico("Failed to setup app: " + arrancada.error());
            }
        });
        return G_SOURCE_REMOVE;
    }

    // After the loop: nothing more runs on the main thread; windows, icons, the profile (once
    // WebKit's processes have let go of it) and the single-instance guard go, then the process.
    [[noreturn]] void terminar() {
        hilo().cerrar();
        const auto limite = std::chrono::steady_clock::now() + ESPERA_DE_LOS_PROCESOS_DEL_NAVEGADOR;
        std::vector<WebKitWebView*> vistas;
        for (const auto& ventana : todas_las_ventanas()) {
            if (WebKitWebView* vista = static_cast<VentanaGtk&>(*ventana).vista()) {
                vistas.push_back(vista);
            }
        }
        terminar_procesos_web(vistas, limite);
        for (const auto& ventana : todas_las_ventanas()) {
            static_cast<VentanaGtk&>(*ventana).destruir();
        }
        for (const auto& bandeja : todas_las_bandejas()) {
            static_cast<BandejaGtk&>(*bandeja).retirar();
        }
        if (perfil_) {
            perfil_.reset();
            if (auto carpeta = carpeta_local_de_datos()) {
                esperar_a_los_procesos_del_navegador(cerrojo_del_perfil(*carpeta), limite);
            }
        }
        soltar_guardia();
        terminar_proceso(reiniciar_ ? codigo_tras_reiniciar(lanzar_de_nuevo()) : codigo_);
    }

    std::shared_ptr<Despertador> despertador_;
    AlArrancar al_arrancar_;
    std::vector<Complemento> complementos_;
    std::shared_ptr<ServiciosDelPuente> servicios_;
    std::optional<ArranqueAlIniciarSesion> arranque_;
    std::mutex guardia_mutex_;
    std::unique_ptr<GuardiaDeInstancia> guardia_;
    std::unique_ptr<Perfil> perfil_;
    GdkPixbuf* icono_ = nullptr;
    HiloConFila hacia_el_escritorio_{DIRECCIONES_HACIA_FUERA};
    int codigo_ = 0;
    bool reiniciar_ = false;
};

}  // namespace

std::expected<std::shared_ptr<Aplicacion>, std::string> construir(Constructor constructor,
                                                                  Contexto contexto) {
    auto despertador = std::make_shared<Despertador>();
    auto hilo = std::make_shared<HiloPrincipal>([despertador] { despertador->despertar(); });
    auto aplicacion = std::make_shared<AplicacionGtk>(std::move(constructor), std::move(contexto),
                                                      despertador, std::move(hilo));
    if (auto iniciados = aplicacion->iniciar_complementos(); !iniciados) {
        return std::unexpected(iniciados.error());
    }
    if (auto abierto = aplicacion->abrir_escritorio(); !abierto) {
        return std::unexpected(abierto.error());
    }
    return aplicacion;
}

}  // namespace caja::marco::gtk
