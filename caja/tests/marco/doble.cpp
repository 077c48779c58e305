/*
 * Tests the application double: its loop runs on a thread of its own, a set-up hook builds windows
 * or a tray, and the test thread then drives them through the double's simulations and checks what
 * the hooks recorded. Command calls pass the context's permission check before the handler sees
 * them, a set-up error ends the loop with a panic, and the single-instance, tray and restart paths
 * report through their callbacks. After the loop ends, requests answer with the error text below.
 */
#include "caja/tests/doble/aplicacion_doble.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "comun/panico.hpp"

namespace caja::marco::doble {

namespace {

// Error text that window requests, queries and posts to the main thread give once the loop has
// ended.
const std::string BUCLE = "the event loop is no longer running";

// The double's loop on a thread of its own, as the process's main thread would run it. A test
// that stops early still ends the loop; one that has already asked for an exit keeps its code.
class Bucle {
  public:
    // The thread holds its own copy of the pointer, keeping the application alive for as long as
    // the loop runs.
    explicit Bucle(std::shared_ptr<AplicacionDoble> aplicacion)
        : aplicacion_(aplicacion), hilo_([aplicacion] { aplicacion->ejecutar(); }) {}
    ~Bucle() {
        // Without this request the join below would wait on a loop that never ends.
        aplicacion_->salir(-1);
        hilo_.join();
    }

  private:
    // Declared before hilo_, so it is already set when the thread starts and when the destructor
    // runs.
    std::shared_ptr<AplicacionDoble> aplicacion_;
    std::thread hilo_;
};

// Returns once the set-up hook has run: the loop runs it before anything posted to it. A loop
// that ends first drops the closure, and with it the promise.
::testing::AssertionResult arranque_terminado(Aplicacion& aplicacion) {
    // Held through a shared pointer so the posted closure, which may be copied, owns the promise.
    auto hecho = std::make_shared<std::promise<void>>();
    std::future<void> futuro = hecho->get_future();
    auto publicado = aplicacion.en_hilo_principal([hecho] { hecho->set_value(); });
    if (!publicado) {
        return ::testing::AssertionFailure() << publicado.error();
    }
    // From here on the closure alone owns the promise: if the loop drops it unrun, the promise
    // dies without a value and get throws a broken-promise future_error.
    hecho.reset();
    if (futuro.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        return ::testing::AssertionFailure() << "the loop did not come round in 60 s";
    }
    try {
        futuro.get();
    } catch (const std::future_error&) {
        return ::testing::AssertionFailure() << "the loop ended before the set-up finished";
    }
    return ::testing::AssertionSuccess();
}

// Allows only the command mensaje, only from the window labelled caja, and only from a local page
// or a URL starting with the test site's https prefix; the icon is one opaque black pixel.
Contexto contexto_de_prueba() {
    return Contexto{
        .identificador = "app.vorbel.caja",
        .permiso =
            [](std::string_view comando, std::string_view etiqueta, const OrigenDeLlamada& origen) {
                return comando == "mensaje" && etiqueta == "caja" &&
                       (origen.pagina_local || origen.url.starts_with("https://pos.example.com/"));
            },
        .icono = Icono{.ancho = 1, .alto = 1, .rgba = {0, 0, 0, 255}},
    };
}

// The set-up builds a maximised window whose load callback logs each start and finish, and whose
// close listener blocks the close and hides the window instead.
TEST(Doble, LaVentanaSeConstruyeEnElArranqueYAtiendeDesdeOtroHilo) {
    std::vector<std::string> avisos;
    Constructor constructor;
    constructor.al_arrancar = [&](Aplicacion& aplicacion) -> std::expected<void, std::string> {
        auto ventana = aplicacion.crear_ventana(ConfiguracionDeVentana{
            .etiqueta = "caja",
            .url = "https://pos.example.com/",
            .maximizada = true,
            .al_cargar_pagina =
                [&](Ventana&, EventoDeCarga evento, const std::string& url) {
                    avisos.push_back(
                        (evento == EventoDeCarga::Iniciada ? "iniciada " : "terminada ") + url);
                },
        });
        if (!ventana) {
            return std::unexpected(ventana.error());
        }
        // The listener's registration result becomes the set-up result, so a failure there fails
        // the set-up.
        return (*ventana)->escuchar_eventos([&](Ventana& propia, EventoDeVentana& evento) {
            if (evento.tipo() == EventoDeVentana::Tipo::PedidoDeCierre) {
                avisos.push_back("cierre");
                // With the close blocked the window stays and is only hidden, which is why visible
                // turns false after the simulated close.
                evento.prevenir_cierre();
                (void)propia.esconder();
            }
        });
    };
    auto aplicacion = AplicacionDoble::construir(std::move(constructor), contexto_de_prueba());
    // Constructing the Bucle starts the loop; the optional lets the test end it at a chosen point
    // with reset.
    std::optional<Bucle> bucle(aplicacion);

    // The window exists once the set-up has run; this thread waits for the main thread's answers.
    ASSERT_TRUE(arranque_terminado(*aplicacion));
    std::shared_ptr<Ventana> ventana = aplicacion->ventana("caja");
    ASSERT_TRUE(ventana);
    EXPECT_EQ(ventana->maximizada(), true);
    EXPECT_EQ(ventana->visible(), true);
    auto doble = aplicacion->ventana_doble("caja");
    EXPECT_TRUE(doble->simular_pedido_de_cierre());
    EXPECT_EQ(ventana->visible(), false);
    ASSERT_TRUE(ventana->minimizar());
    ASSERT_TRUE(ventana->poner_decoraciones(false));
    EXPECT_EQ(ventana->minimizada(), true);
    EXPECT_FALSE(doble->estado().decoraciones);
    // A navigation reports a start and then a finish, logged in that order after the close.
    EXPECT_TRUE(doble->simular_navegacion("https://pos.example.com/otra"));
    EXPECT_EQ(doble->estado().url, "https://pos.example.com/otra");

    // Asked before the Bucle's destructor asks for -1; the check below shows this first request is
    // the one kept.
    aplicacion->salir(7);
    bucle.reset();
    EXPECT_EQ(aplicacion->codigo_de_salida(), 7);
    EXPECT_EQ(avisos, (std::vector<std::string>{"cierre", "iniciada https://pos.example.com/otra",
                                                "terminada https://pos.example.com/otra"}));
    // With the loop gone every request and query says so.
    EXPECT_EQ(ventana->mostrar(), std::unexpected(BUCLE));
    EXPECT_EQ(ventana->visible(), std::unexpected(BUCLE));
    EXPECT_EQ(aplicacion->en_hilo_principal([] {}), std::unexpected(BUCLE));
}

// The handler reads the texto argument, rejects the call with the reading error, and otherwise
// answers from a detached thread, so a reply need not come from within the handler.
TEST(Doble, LasLlamadasPasanPorElPermisoYElManejadorLasContesta) {
    Constructor constructor;
    constructor.manejador_de_comandos = [](Llamada llamada) {
        auto texto = llamada.argumento_de_texto("texto");
        if (!texto) {
            llamada.rechazar(texto.error());
            return;
        }
        std::thread([llamada, texto = *texto] { llamada.resolver("eco:" + texto); }).detach();
    };
    constructor.al_arrancar = [](Aplicacion& aplicacion) -> std::expected<void, std::string> {
        for (const char* etiqueta : {"caja", "otra"}) {
            auto creada = aplicacion.crear_ventana({.etiqueta = etiqueta});
            if (!creada) {
                return std::unexpected(creada.error());
            }
        }
        // A second window with a label already in use must fail with this exact text, or the
        // set-up reports failure.
        auto repetida = aplicacion.crear_ventana({.etiqueta = "caja"});
        if (repetida || repetida.error() != "a window labelled `caja` already exists") {
            return std::unexpected(std::string("la etiqueta repetida no se rechazó"));
        }
        return {};
    };
    auto aplicacion = AplicacionDoble::construir(std::move(constructor), contexto_de_prueba());
    std::optional<Bucle> bucle(aplicacion);
    ASSERT_TRUE(arranque_terminado(*aplicacion));
    ASSERT_TRUE(aplicacion->ventana("otra"));
    auto caja = aplicacion->ventana_doble("caja");
    const OrigenDeLlamada pos{.url = "https://pos.example.com/venta"};
    // Blocks until the reply arrives and reduces it to "ok" with the value as JSON, or "error"
    // with its text.
    auto respuesta = [](std::future<Respuesta> futuro) {
        Respuesta r = futuro.get();
        return r.ok ? "ok " + r.valor.dump() : "error " + r.error;
    };
    EXPECT_EQ(respuesta(caja->invocar("mensaje", R"({"texto":"hola"})", pos)), "ok \"eco:hola\"");
    EXPECT_EQ(respuesta(caja->invocar(
                  "mensaje", R"({"texto":"hola"})",
                  OrigenDeLlamada{.pagina_local = true, .url = "vorbel://localhost/"})),
              "ok \"eco:hola\"");
    // The missing field is reported by argumento_de_texto and passed on through rechazar.
    EXPECT_EQ(respuesta(caja->invocar("mensaje", "{}", pos)),
              "error invalid args `texto` for command `mensaje`: missing field `texto`");
    // A command the permission refuses is answered as not allowed, without reaching the handler.
    EXPECT_EQ(respuesta(caja->invocar("otro", R"({"texto":"hola"})", pos)),
              "error command `otro` not allowed");
    // Plain http does not match the https prefix, so the same command is refused.
    EXPECT_EQ(respuesta(caja->invocar("mensaje", R"({"texto":"hola"})",
                                      OrigenDeLlamada{.url = "http://pos.example.com/"})),
              "error command `mensaje` not allowed");
    // The window labelled otra is refused even with an allowed origin, since the permission
    // accepts only the label caja.
    EXPECT_EQ(respuesta(aplicacion->ventana_doble("otra")->invocar("mensaje", R"({"texto":"hola"})",
                                                                   pos)),
              "error command `mensaje` not allowed");
    aplicacion->salir(0);
}

// The panic hook records each panic's text; the earlier hook is put back once the loop has
// returned.
TEST(Doble, UnErrorDelArranqueTerminaElBucleComoUnPanico) {
    std::vector<std::string> panicos;
    comun::GanchoDePanico anterior = comun::gancho_actual();
    comun::instalar_gancho([&](const comun::InformacionDePanico& informacion) {
        panicos.push_back(informacion.texto.value_or(""));
    });
    Constructor constructor;
    constructor.al_arrancar = [](Aplicacion& aplicacion) -> std::expected<void, std::string> {
        // Under the default environment the double cannot determine the data folder, so the set-up
        // returns that error.
        auto carpeta = aplicacion.carpeta_local_de_datos();
        if (!carpeta) {
            return std::unexpected(carpeta.error());
        }
        return {};
    };
    auto aplicacion = AplicacionDoble::construir(std::move(constructor), contexto_de_prueba());
    // Run on the test's own thread: the failed set-up ends the loop, so the call returns without a
    // Bucle.
    aplicacion->ejecutar();
    comun::instalar_gancho(anterior);
    // A set-up error ends the loop with code 101 and one panic text that wraps the hook's error.
    EXPECT_EQ(aplicacion->codigo_de_salida(), 101);
    EXPECT_EQ(panicos, (std::vector<std::string>{
                           "Failed to setup app: could not determine the user's data folder"}));
}

// Plug-ins: the single-instance callback gets a second launch's arguments and folder, and the tray
// reports clicks and menu choices.
TEST(Doble, ComplementosBandejaYReinicio) {
    std::vector<std::string> sucesos;
    Constructor constructor;
    constructor.con(InstanciaUnica{
        .al_segundo_arranque = [&](Aplicacion&, std::vector<std::string> a, std::string carpeta) {
            // at(1) is the second argument, the first after the program name.
            sucesos.push_back("segundo " + carpeta + " " + a.at(1));
        }});
    constructor.al_arrancar = [&](Aplicacion& aplicacion) -> std::expected<void, std::string> {
        auto bandeja = aplicacion.crear_bandeja(ConfiguracionDeBandeja{
            .id = "vorbel-caja",
            .tooltip = "Vorbel Caja",
            .menu = {{"salir", "Salir"}},
            .al_elegir = [&](Aplicacion&,
                             const std::string& id) { sucesos.push_back("menu " + id); },
            .al_hacer_clic = [&](Aplicacion&, ClicEnBandeja) { sucesos.push_back("clic"); },
        });
        return bandeja ? std::expected<void, std::string>{} : std::unexpected(bandeja.error());
    };
    auto aplicacion = AplicacionDoble::construir(std::move(constructor), contexto_de_prueba(),
                                                 Entorno{.fallo_del_arranque = "sin permiso"});
    std::optional<Bucle> bucle(aplicacion);
    ASSERT_TRUE(arranque_terminado(*aplicacion));
    ASSERT_TRUE(aplicacion->bandeja("vorbel-caja"));
    EXPECT_EQ(aplicacion->habilitar_arranque_al_iniciar_sesion(),
              std::unexpected(std::string("the start-at-login plug-in is not registered")));
    auto bandeja = aplicacion->bandeja_doble("vorbel-caja");
    EXPECT_TRUE(bandeja->con_icono());
    ASSERT_TRUE(bandeja->poner_tooltip("Vorbel Caja sigue en la bandeja"));
    EXPECT_EQ(bandeja->tooltip(), "Vorbel Caja sigue en la bandeja");
    aplicacion->simular_segundo_arranque({"caja", "--escondida"}, "/home/cajera");
    bandeja->simular_clic(ClicEnBandeja::DobleIzquierdo);
    bandeja->simular_eleccion("salir");
    EXPECT_TRUE(aplicacion->quitar_bandeja("vorbel-caja"));
    // The tray is already gone, so a second removal reports false.
    EXPECT_FALSE(aplicacion->quitar_bandeja("vorbel-caja"));
    // Per the checks below, the restart ends the loop with code 0 and counts one restart.
    aplicacion->reiniciar();
    bucle.reset();
    EXPECT_EQ(sucesos,
              (std::vector<std::string>{"segundo /home/cajera --escondida", "clic", "menu salir"}));
    // The removal was posted ahead of the restart, so it ran first.
    EXPECT_TRUE(bandeja->quitada());
    EXPECT_EQ(aplicacion->reinicios(), 1);
    EXPECT_EQ(aplicacion->codigo_de_salida(), 0);
}

}  // namespace

}  // namespace caja::marco::doble
