// A small program on the desktop layer, driven by the window tests. It opens one window on the
// address it is given and writes each event it sees as one line on standard output. The page
// drives it through the command "mensaje", whose text says what to do.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "caja/src/marco/gtk/aplicacion.hpp"
#include "caja/src/marco/gtk/guion_de_llegada.hpp"
#include "caja/src/marco/gtk/ventana.hpp"
#include "caja/src/marco/proceso.hpp"
#include "impresora/src/registro.hpp"

namespace {

using namespace caja::marco;

struct Opciones {
    std::string identificador;
    std::string url = "about:blank";
    std::string etiqueta = "caja";
    std::vector<std::string> permitidos;
    std::map<std::string, std::string> paginas;
    bool escondida = false;
    bool habilitar_arranque = false;
    // Refused addresses go to the user's default handler, as the register's do.
    bool abrir_fuera = false;
    // The layer's log lines go to standard output too.
    bool registro = false;
};

void decir(const std::string& linea) {
    std::string con_fin = linea + "\n";
    std::fwrite(con_fin.data(), 1, con_fin.size(), stdout);
    std::fflush(stdout);
}

std::string leer_archivo(const std::string& ruta) {
    std::ifstream archivo(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(archivo), std::istreambuf_iterator<char>()};
}

Opciones leer_opciones(int argc, char** argv) {
    Opciones opciones;
    for (int i = 1; i < argc; ++i) {
        std::string opcion = argv[i];
        auto valor = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (opcion == "--identificador") {
            opciones.identificador = valor();
        } else if (opcion == "--url") {
            opciones.url = valor();
        } else if (opcion == "--etiqueta") {
            opciones.etiqueta = valor();
        } else if (opcion == "--permitido") {
            opciones.permitidos.push_back(valor());
        } else if (opcion == "--pagina") {
            std::string par = valor();
            size_t igual = par.find('=');
            opciones.paginas[par.substr(0, igual)] = leer_archivo(par.substr(igual + 1));
        } else if (opcion == "--escondida") {
            opciones.escondida = true;
        } else if (opcion == "--habilitar-arranque") {
            opciones.habilitar_arranque = true;
        } else if (opcion == "--abrir-fuera") {
            opciones.abrir_fuera = true;
        } else if (opcion == "--registro") {
            opciones.registro = true;
        }
    }
    return opciones;
}

// "scheme://host:port" of an address, as far as these tests need it.
std::string origen_de(const std::string& url) {
    size_t esquema = url.find("://");
    if (esquema == std::string::npos) {
        return url;
    }
    return url.substr(0, url.find('/', esquema + 3));
}

std::string texto_de(const std::expected<bool, std::string>& respuesta) {
    return respuesta ? (*respuesta ? "true" : "false") : respuesta.error();
}

std::string estado_de(Ventana& ventana) {
    return fmt::format("visible={} minimizada={} maximizada={}", texto_de(ventana.visible()),
                       texto_de(ventana.minimizada()), texto_de(ventana.maximizada()));
}

std::expected<void, std::string> pedir(Ventana& ventana, const std::string& solicitud) {
    if (solicitud == "maximizar")
        return ventana.maximizar();
    if (solicitud == "desmaximizar")
        return ventana.desmaximizar();
    if (solicitud == "minimizar")
        return ventana.minimizar();
    if (solicitud == "desminimizar")
        return ventana.desminimizar();
    if (solicitud == "mostrar")
        return ventana.mostrar();
    if (solicitud == "esconder")
        return ventana.esconder();
    if (solicitud == "enfocar")
        return ventana.enfocar();
    if (solicitud == "cerrar")
        return ventana.pedir_cierre();
    if (solicitud == "sin-decoraciones")
        return ventana.poner_decoraciones(false);
    if (solicitud == "zoom")
        return ventana.poner_zoom(1.25);
    return std::unexpected("solicitud desconocida: " + solicitud);
}

// Calls held by name ("retener:NOMBRE") until another call lets them go ("soltar:NOMBRE"), so a
// page orders its answers by events, never by time.
struct Retenidas {
    std::mutex mutex;
    std::map<std::string, Llamada> llamadas;
};
Retenidas retenidas;

// Calls that wait until the navigation hook has decided on an address holding a text
// ("navegacion:TEXTO"); the hook runs on the main thread, as the message logic does.
struct EsperasDeNavegacion {
    std::vector<std::string> decididas;
    std::vector<std::pair<std::string, Llamada>> esperando;
};
EsperasDeNavegacion esperas_de_navegacion;

// Answered from another thread, so the answer goes back through the main loop once the hook has
// returned: after WebKit has been told what the hook decided, never ahead of it.
void responder_despues(Llamada llamada) {
    std::thread([llamada] { llamada.resolver("decidida"); }).detach();
}

void navegacion_decidida(const std::string& url) {
    esperas_de_navegacion.decididas.push_back(url);
    auto& esperando = esperas_de_navegacion.esperando;
    for (auto espera = esperando.begin(); espera != esperando.end();) {
        if (url.find(espera->first) != std::string::npos) {
            responder_despues(std::move(espera->second));
            espera = esperando.erase(espera);
        } else {
            ++espera;
        }
    }
}

void esperar_navegacion(std::string texto, Llamada llamada) {
    for (const std::string& url : esperas_de_navegacion.decididas) {
        if (url.find(texto) != std::string::npos) {
            responder_despues(std::move(llamada));
            return;
        }
    }
    esperas_de_navegacion.esperando.emplace_back(std::move(texto), std::move(llamada));
}

// Lets a held call go, from a thread of its own as the shell's blocking pool would answer.
void soltar(const std::string& nombre, Llamada llamada) {
    std::optional<Llamada> soltada;
    {
        std::lock_guard bloqueo(retenidas.mutex);
        auto encontrada = retenidas.llamadas.find(nombre);
        if (encontrada != retenidas.llamadas.end()) {
            soltada = std::move(encontrada->second);
            retenidas.llamadas.erase(encontrada);
        }
    }
    std::thread([soltada = std::move(soltada), llamada, nombre] {
        if (soltada) {
            soltada->resolver(nombre);
        }
        llamada.resolver(soltada ? "ok" : "no estaba retenida");
    }).detach();
}

// The window manager acts on its own time: the state is asked again until it shows what was
// requested.
std::string estado_cuando(Ventana& ventana, const std::string& buscado) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string estado = estado_de(ventana);
    while (estado.find(buscado) == std::string::npos && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        estado = estado_de(ventana);
    }
    return estado;
}

// The message logic: what the shell's handler would be. Long work goes to a thread of its own, as
// the shell's blocking pool does; the rest is answered on the spot.
void atender_mensaje(Aplicacion& aplicacion, const std::string& etiqueta, Llamada llamada,
                     const std::string& texto) {
    if (texto.starts_with("retener:")) {
        std::lock_guard bloqueo(retenidas.mutex);
        retenidas.llamadas.emplace(texto.substr(8), std::move(llamada));
    } else if (texto.starts_with("soltar:")) {
        soltar(texto.substr(7), std::move(llamada));
    } else if (texto.starts_with("navegacion:")) {
        esperar_navegacion(texto.substr(11), std::move(llamada));
    } else if (texto.starts_with("fallar:")) {
        llamada.rechazar(texto.substr(7));
    } else if (texto == "estado" || texto.starts_with("pedir:") || texto.starts_with("hasta:")) {
        auto ventana = aplicacion.ventana(etiqueta);
        std::thread([llamada, ventana, texto] {
            if (texto == "estado") {
                llamada.resolver(estado_de(*ventana));
                return;
            }
            if (texto.starts_with("hasta:")) {
                llamada.resolver(estado_cuando(*ventana, texto.substr(6)));
                return;
            }
            auto hecho = pedir(*ventana, texto.substr(6));
            llamada.resolver(hecho ? std::string("ok") : hecho.error());
        }).detach();
    } else if (texto.starts_with("salir:")) {
        llamada.resolver("ok");
        aplicacion.salir(std::stoi(texto.substr(6)));
    } else if (texto == "reiniciar") {
        llamada.resolver("ok");
        aplicacion.reiniciar();
    } else {
        llamada.resolver("eco:" + texto);
    }
}

std::string unir(const std::vector<std::string>& partes) {
    std::string unidas;
    for (const std::string& parte : partes) {
        unidas += (unidas.empty() ? "" : "|") + parte;
    }
    return unidas;
}

// The program's one application, which the command handler reaches once it is built.
std::shared_ptr<Aplicacion> aplicacion_de_prueba;

// A refused address on its way to the user's handler, and then whether it took it.
void abrir_fuera(const std::string& url) {
    auto encargada = aplicacion_de_prueba->abrir_fuera_aparte(url, [url](bool aceptada) {
        decir(fmt::format("fuera {} -> {}", url, aceptada ? "si" : "no"));
    });
    if (!encargada) {
        decir(fmt::format("no sale {}: {}", url, encargada.error()));
    }
}

// Says "tras lo enviado" once the window's web process has done all that was sent to it before
// and this side has had what that brought back: a bare script's return means the process has
// handled every earlier message and sent what they asked of this side; a second one sent after
// it, that the process has had this side's answers to those as well and gone on with them.
void avisar_tras_lo_enviado(Aplicacion& aplicacion, const std::string& etiqueta) {
    auto ventana = std::dynamic_pointer_cast<gtk::VentanaGtk>(aplicacion.ventana(etiqueta));
    if (!ventana) {
        decir("tras lo enviado: sin ventana");
        return;
    }
    WebKitWebView* vista = ventana->vista();
    gtk::al_volver_el_guion(
        vista, [vista] { gtk::al_volver_el_guion(vista, [] { decir("tras lo enviado"); }); });
}

}  // namespace

int main(int argc, char** argv) {
    Opciones opciones = leer_opciones(argc, argv);
    if (opciones.registro) {
        impresora::instalar_archivo_de_registro(impresora::ArchivoDeRegistro(::dup(STDOUT_FILENO)));
    }

    Contexto contexto;
    contexto.identificador = opciones.identificador;
    contexto.permiso = [opciones](std::string_view comando, std::string_view etiqueta,
                                  const OrigenDeLlamada& origen) {
        if (comando != "mensaje" || etiqueta != "caja") {
            return false;
        }
        if (origen.pagina_local) {
            return true;
        }
        std::string suyo = origen_de(origen.url);
        for (const std::string& permitido : opciones.permitidos) {
            if (suyo == permitido) {
                return true;
            }
        }
        return false;
    };
    contexto.pagina = [paginas =
                           opciones.paginas](std::string_view ruta) -> std::optional<std::string> {
        auto encontrada = paginas.find(std::string(ruta));
        if (encontrada == paginas.end()) {
            return std::nullopt;
        }
        return encontrada->second;
    };

    Constructor constructor;
    constructor.con(InstanciaUnica{.al_segundo_arranque = [etiqueta = opciones.etiqueta](
                                                              Aplicacion& aplicacion,
                                                              std::vector<std::string> argumentos,
                                                              std::string carpeta) {
        decir(fmt::format("segundo arranque carpeta={} argumentos={}", carpeta, unir(argumentos)));
        if (std::ranges::find(argumentos, "--tras-lo-enviado") != argumentos.end()) {
            avisar_tras_lo_enviado(aplicacion, etiqueta);
        }
    }});
    constructor.con(
        ArranqueAlIniciarSesion{.nombre = "Vorbel Caja", .argumentos = {"--escondida"}});
    constructor.manejador_de_comandos = [etiqueta = opciones.etiqueta](Llamada llamada) {
        auto texto = llamada.argumento_de_texto("texto");
        if (!texto) {
            llamada.rechazar(texto.error());
            return;
        }
        decir("mensaje: " + *texto);
        atender_mensaje(*aplicacion_de_prueba, etiqueta, std::move(llamada), *texto);
    };
    constructor.al_arrancar =
        [opciones](Aplicacion& aplicacion) -> std::expected<void, std::string> {
        if (opciones.habilitar_arranque) {
            auto habilitado = aplicacion.habilitar_arranque_al_iniciar_sesion();
            decir(habilitado ? std::string("arranque: ok") : "arranque: " + habilitado.error());
        }
        ConfiguracionDeVentana ventana{
            .etiqueta = opciones.etiqueta,
            .url = opciones.url,
            .titulo = "Prueba",
            .tamano_interior = {640, 480},
            .tamano_minimo = Tamano{320, 240},
            .centrada = true,
            .maximizada = false,
            .visible = !opciones.escondida,
            .al_navegar =
                [fuera = opciones.abrir_fuera](const std::string& url) {
                    bool permitida = url.find("/prohibida") == std::string::npos;
                    decir(fmt::format("navegar {} -> {}", url, permitida ? "si" : "no"));
                    navegacion_decidida(url);
                    if (!permitida && fuera) {
                        abrir_fuera(url);
                    }
                    return permitida;
                },
            .al_pedir_ventana_nueva =
                [](const std::string& url) {
                    bool permitida = url.find("permitida") != std::string::npos;
                    decir(fmt::format("ventana nueva {} -> {}", url,
                                      permitida ? "permitida" : "denegada"));
                    return permitida ? DecisionDeVentanaNueva::Permitir
                                     : DecisionDeVentanaNueva::Denegar;
                },
            .al_cargar_pagina =
                [](Ventana&, EventoDeCarga evento, const std::string& url) {
                    decir(fmt::format("carga {} {}",
                                      evento == EventoDeCarga::Iniciada ? "iniciada" : "terminada",
                                      url));
                },
        };
        auto creada = aplicacion.crear_ventana(std::move(ventana));
        if (!creada) {
            return std::unexpected(creada.error());
        }
        (*creada)->escuchar_eventos([](Ventana& ventana, EventoDeVentana& evento) {
            if (evento.tipo() == EventoDeVentana::Tipo::PedidoDeCierre) {
                decir("cierre pedido");
                evento.prevenir_cierre();
                (void)ventana.esconder();
            }
        });
        auto propios = argumentos_del_proceso();
        decir(fmt::format("listo pid={} argumentos={}", ::getpid(),
                          propios
                              ? unir(std::vector<std::string>(propios->begin() + 1, propios->end()))
                              : propios.error()));
        return {};
    };

    auto construida = gtk::construir(std::move(constructor), std::move(contexto));
    if (!construida) {
        decir("no se pudo construir: " + construida.error());
        return 1;
    }
    aplicacion_de_prueba = *construida;
    aplicacion_de_prueba->ejecutar();
}
