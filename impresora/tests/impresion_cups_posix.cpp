// The printer port against a real CUPS scheduler started for each test, with raw queues whose
// device is a listener of the test playing a network receipt printer.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/avisos.hpp"
#include "impresora/src/cups/cola_cups.hpp"
#include "impresora/src/estado.hpp"
#include "impresora/src/impresion_local.hpp"
#include "impresora/tests/cupsd_de_prueba.hpp"
#include "impresora/tests/impresora_de_red.hpp"
#include "impresora/tests/registro_de_prueba.hpp"
#include "impresora/tests/ticket_de_prueba.hpp"
#include "impresora/tests/tiempo_de_prueba.hpp"

namespace {

using namespace impresora;
using namespace std::chrono_literals;
using impresora::cups::ColaCups;
using impresora::cups::ServidorCups;
using impresora::cups::TrabajoCups;
using impresora::pruebas::CupsdDePrueba;
using impresora::pruebas::ImpresoraDeRed;
using impresora::pruebas::PuertoSinImpresora;
using impresora::pruebas::RegistroDePrueba;
using impresora::pruebas::TiempoDePrueba;
using impresora::pruebas::TiempoInterrumpible;

using impresora::pruebas::ticket_de;

// Waits, a bounded real time, until the job's state has all of `bits`.
bool esperar_estado(const ServidorCups& servidor, std::uint32_t numero, std::uint32_t bits) {
    TrabajoCups trabajo(servidor, "", numero);
    for (int intento = 0; intento < 600; ++intento) {
        if (auto estado = trabajo.estado(); estado && (*estado & bits) == bits) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

class ImpresionCups : public ::testing::Test {
  protected:
    explicit ImpresionCups(CupsdDePrueba::Opciones opciones = {}) : cupsd_(opciones) {}
    ~ImpresionCups() override {
        cupsd_.detener();
        tiempo_real_.terminar_vigilantes();
    }

    // The port the program builds, over this test's scheduler. Watchers started by its prints
    // run on real time unless told otherwise; when the test ends they are woken, find the
    // scheduler gone, and end quietly.
    std::shared_ptr<Impresion> puerto() { return puerto(tiempo_real_.tiempo()); }
    std::shared_ptr<Impresion> puerto(Tiempo tiempo) {
        return std::make_shared<ImpresionLocal>(
            actividad_, std::make_unique<ColaCups>(cupsd_.servidor(), std::move(tiempo)),
            ImpresoraSimulada(ImpresoraSimulada::Entorno{
                .carpeta = [carpeta = datos_ / "simulada"] { return carpeta; },
                .hora = [] { return HoraLocal{2025, 3, 3, 14, 5, 9}; },
                .trabajos = &trabajos_simulados_}));
    }

    Impresora simulada() const {
        return Impresora{.nombre = "Simulada (guarda en archivo)",
                         .simulada = true,
                         .driver = "Vorbel Impresora",
                         .puerto = (datos_ / "simulada").string(),
                         .estado = "lista"};
    }

    // A print was counted and has ended, a moment ago: the port reads busy until the idle time
    // passes on the test's clock, and idle after it, which a mark never given back prevents.
    ::testing::AssertionResult en_reposo() {
        if (actividad_->sin_uso()) {
            return ::testing::AssertionFailure() << "no print was counted";
        }
        if (actividad_->desocupada()) {
            return ::testing::AssertionFailure() << "the last print should have ended just now";
        }
        ahora_ = ahora_.load() + Actividad::REPOSO;
        bool desocupada = actividad_->desocupada();
        ahora_ = ahora_.load() - Actividad::REPOSO;
        if (!desocupada) {
            return ::testing::AssertionFailure() << "a print is still counted";
        }
        return ::testing::AssertionSuccess();
    }

    std::uint32_t imprimir_o_fallar(Impresion& impresion, const std::string& cola,
                                    const std::string& ticket) {
        auto numero = impresion.imprimir(cola, ticket, "Ticket", std::nullopt);
        if (!numero) {
            ADD_FAILURE() << texto_del_fallo(numero.error()) << "\n" << cupsd_.registro();
            return 0;
        }
        return *numero;
    }

    CupsdDePrueba cupsd_;
    TiempoInterrumpible tiempo_real_;
    comun::pruebas::CarpetaTemporal datos_;
    std::atomic<std::uint32_t> trabajos_simulados_{0};
    // The busy marks keep a clock of the test's own, which stands still unless moved.
    std::atomic<Actividad::Instante> ahora_{Actividad::Instante(std::chrono::hours(1))};
    std::shared_ptr<Actividad> actividad_ =
        std::make_shared<Actividad>([this] { return ahora_.load(); });
};

TEST_F(ImpresionCups, SinColasSoloEstaLaSimulada) {
    auto lista = puerto()->listar_impresoras();
    ASSERT_TRUE(lista.has_value()) << lista.error();
    EXPECT_EQ(*lista, ListaDeImpresoras{simulada()});
}

TEST_F(ImpresionCups, LaListaEnElOrdenDelPlanificadorConSusEstados) {
    ImpresoraDeRed red;
    PuertoSinImpresora muda;
    cupsd_.agregar_cola("zeta", red.dispositivo());
    cupsd_.agregar_cola("Alfa", "socket://ana:secreto@127.0.0.1:9");
    cupsd_.agregar_cola("media", muda.dispositivo());
    cupsd_.agregar_cola("rechaza", red.dispositivo());
    cupsd_.predeterminar("media");
    cupsd_.deshabilitar("zeta");
    cupsd_.rechazar("rechaza");

    auto lista = puerto()->listar_impresoras();
    ASSERT_TRUE(lista.has_value()) << lista.error();
    const std::string driver = "Local Raw Printer";
    EXPECT_EQ(*lista, (ListaDeImpresoras{
                          {"Alfa", false, false, driver, "socket://127.0.0.1:9", "lista"},
                          {"media", true, false, driver, muda.dispositivo(), "lista"},
                          {"rechaza", false, false, driver, red.dispositivo(), "sin conexión"},
                          {"zeta", false, false, driver, red.dispositivo(), "pausada"},
                          simulada(),
                      }));
    EXPECT_TRUE(actividad_->sin_uso()) << "listing is not printing";
}

TEST_F(ImpresionCups, SinPlanificadorNoHayLista) {
    auto impresion = ImpresionLocal(
        actividad_,
        std::make_unique<ColaCups>(ServidorCups::del_socket((datos_ / "nadie.sock").string())));
    auto lista = impresion.listar_impresoras();
    ASSERT_FALSE(lista.has_value());
    EXPECT_EQ(lista.error(), "Windows no dio la lista de impresoras: Host is down");
}

TEST_F(ImpresionCups, ElTicketLlegaByteABytePorUnTrabajoCrudo) {
    ImpresoraDeRed red;
    cupsd_.agregar_cola("caja", red.dispositivo());
    auto impresion = puerto();
    // Every byte value, and one ticket large enough to cross several pieces on the way.
    const std::vector<std::string> tickets = {ticket_de(256 * 3, 1), ticket_de(300 * 1024 + 7, 2)};
    std::vector<std::uint32_t> numeros;
    for (const std::string& ticket : tickets) {
        numeros.push_back(imprimir_o_fallar(*impresion, "caja", ticket));
        EXPECT_TRUE(en_reposo());
    }
    EXPECT_GT(numeros[0], 0u);
    EXPECT_NE(numeros[0], numeros[1]);
    std::vector<std::string> recibidos = red.esperar_tickets(2);
    ASSERT_EQ(recibidos.size(), 2u) << cupsd_.registro();
    EXPECT_TRUE(recibidos[0] == tickets[0]) << "first ticket changed on the way";
    EXPECT_TRUE(recibidos[1] == tickets[1]) << "second ticket changed on the way";
}

TEST_F(ImpresionCups, MuchosALaVezEnLaMismaColaSalenUnaVezCadaUno) {
    ImpresoraDeRed red;
    cupsd_.agregar_cola("caja", red.dispositivo());
    auto impresion = puerto();
    constexpr int HILOS = 8;
    constexpr int POR_HILO = 4;
    std::vector<std::thread> hilos;
    std::mutex mutex;
    std::multiset<std::string> enviados;
    std::set<std::uint32_t> numeros;
    for (int h = 0; h < HILOS; ++h) {
        hilos.emplace_back([&, h] {
            for (int i = 0; i < POR_HILO; ++i) {
                std::string ticket = "ticket " + std::to_string(h) + "-" + std::to_string(i) +
                                     ticket_de(1000 + h * 100 + i, h * 10 + i);
                auto numero = impresion->imprimir("caja", ticket, "Ticket", std::nullopt);
                std::lock_guard bloqueo(mutex);
                ASSERT_TRUE(numero.has_value()) << texto_del_fallo(numero.error());
                numeros.insert(*numero);
                enviados.insert(ticket);
            }
        });
    }
    for (auto& hilo : hilos) {
        hilo.join();
    }
    EXPECT_EQ(numeros.size(), std::size_t{HILOS * POR_HILO});
    EXPECT_TRUE(en_reposo());
    std::vector<std::string> recibidos = red.esperar_tickets(HILOS * POR_HILO);
    EXPECT_TRUE(std::multiset<std::string>(recibidos.begin(), recibidos.end()) == enviados)
        << recibidos.size() << " tickets arrived";
    // Once the scheduler calls every job done, nothing more can come out: a ticket sent twice
    // would have arrived by then.
    for (std::uint32_t numero : numeros) {
        ASSERT_TRUE(esperar_estado(cupsd_.servidor(), numero, TRABAJO_COMPLETO)) << numero;
    }
    EXPECT_EQ(red.esperar_tickets(0).size(), std::size_t{HILOS * POR_HILO}) << "a ticket twice";
}

TEST_F(ImpresionCups, UnNombreQueElPlanificadorNoConoce) {
    cupsd_.agregar_cola("caja", "socket://127.0.0.1:9");
    auto impresion = puerto();
    for (std::string nombre :
         {std::string("nada"), std::string("caja "), std::string("caja/x"), std::string(""),
          std::string("con espacio"), std::string("a?b#c"), std::string(300, 'x'),
          std::string("caja\0y", 6), std::string("\xff\xfe")}) {
        auto numero = impresion->imprimir(nombre, "x", "Ticket", std::nullopt);
        ASSERT_FALSE(numero.has_value()) << nombre;
        EXPECT_EQ(numero.error(),
                  FalloDeImpresion(NoExiste{"No existe la impresora \"" + nombre + "\""}));
        EXPECT_TRUE(en_reposo());
    }
}

TEST_F(ImpresionCups, UnaColaQueRechazaTrabajos) {
    cupsd_.agregar_cola("caja", "socket://127.0.0.1:9");
    cupsd_.rechazar("caja");
    auto numero = puerto()->imprimir("caja", "x", "Ticket", std::nullopt);
    ASSERT_FALSE(numero.has_value());
    EXPECT_EQ(numero.error(),
              FalloDeImpresion(Fallo{"\"caja\" no aceptó el trabajo: Destination \"caja\" is not "
                                     "accepting jobs."}));
    EXPECT_TRUE(en_reposo());
}

TEST_F(ImpresionCups, SinPlanificadorNoSePuedeAbrir) {
    ImpresionLocal impresion(
        actividad_,
        std::make_unique<ColaCups>(ServidorCups::del_socket((datos_ / "nadie.sock").string())));
    auto numero = impresion.imprimir("caja", "x", "Ticket", std::nullopt);
    ASSERT_FALSE(numero.has_value());
    EXPECT_EQ(numero.error(), FalloDeImpresion(Fallo{"No se pudo abrir \"caja\": Host is down"}));
    EXPECT_TRUE(en_reposo());
}

TEST_F(ImpresionCups, EntradasRarasNoRompenNadaYDevuelvenLaMarca) {
    ImpresoraDeRed red;
    cupsd_.agregar_cola("caja", red.dispositivo());
    auto impresion = puerto();
    struct Caso {
        std::string datos;
        std::string titulo;
    };
    const Caso casos[] = {
        {"a", ""},
        {"b", "línea\nuna\tdos\x01"},
        {"c", "\xff\xfe no es UTF-8"},
        {"d", std::string(10000, 'T')},
        {"e", std::string("con\0cero", 8)},
        {std::string(3, '\0'), "ceros"},
    };
    for (const Caso& caso : casos) {
        auto numero = impresion->imprimir("caja", caso.datos, caso.titulo, "vista ignorada");
        EXPECT_TRUE(numero.has_value()) << caso.titulo << ": " << texto_del_fallo(numero.error());
        EXPECT_TRUE(en_reposo()) << caso.titulo;
    }
    // A job with no bytes at all is one the scheduler will not close.
    auto vacio = impresion->imprimir("caja", "", "Ticket", "vista ignorada");
    EXPECT_EQ(vacio, std::unexpected(FalloDeImpresion(
                         Fallo{"\"caja\" no cerró el trabajo: No file in print request."})));
    EXPECT_TRUE(en_reposo());

    // Whatever the title, the ticket itself reaches the printer.
    auto llegados = red.esperar_tickets(std::size(casos));
    std::multiset<std::string> recibidos(llegados.begin(), llegados.end());
    for (const Caso& caso : casos) {
        EXPECT_EQ(recibidos.count(caso.datos), 1u) << caso.titulo;
    }
    EXPECT_FALSE(std::filesystem::exists(datos_ / "simulada")) << "a preview for a real printer";
}

TEST_F(ImpresionCups, LaSimuladaNoPasaPorElPlanificador) {
    auto numero = puerto()->imprimir("Simulada (guarda en archivo)", "hola", "Ticket", "vista");
    ASSERT_TRUE(numero.has_value()) << texto_del_fallo(numero.error());
    EXPECT_EQ(*numero, 1u);
    EXPECT_EQ(comun::pruebas::leer_todo(datos_ / "simulada" / "20250303-140509-001-Ticket.bin"),
              "hola");
    EXPECT_TRUE(en_reposo());
}

// The watcher against real jobs.
class VigilanteCups : public ImpresionCups {
  protected:
    std::uint32_t trabajo_en_cola_deshabilitada() {
        cupsd_.agregar_cola("caja", red_.dispositivo());
        cupsd_.deshabilitar("caja");
        return imprimir_o_fallar(*puerto(), "caja", "atorado");
    }

    std::string cancelado(std::uint32_t numero) const {
        return std::string(RegistroDePrueba::PREFIJO) + "ERROR Se cancelo el trabajo " +
               std::to_string(numero) +
               ": seguia atorado en la cola de \"caja\". Asi no sale despues, sin nadie "
               "enfrente\n";
    }

    RegistroDePrueba registro_;
    ImpresoraDeRed red_;
};

TEST_F(VigilanteCups, CancelaElTrabajoDeUnaColaPausadaALosCientoVeinteSegundos) {
    std::uint32_t numero = trabajo_en_cola_deshabilitada();
    EXPECT_EQ(TrabajoCups(cupsd_.servidor(), "caja", numero).estado(), 0u);

    TiempoDePrueba tiempo;
    cups::vigilar_trabajo_cups(cupsd_.servidor(), "caja", numero, tiempo.tiempo());
    EXPECT_EQ(tiempo.siestas(), 24);
    EXPECT_EQ(registro_.contenido(), cancelado(numero));

    auto estado = TrabajoCups(cupsd_.servidor(), "caja", numero).estado();
    ASSERT_TRUE(estado.has_value());
    EXPECT_EQ(*estado & TRABAJO_BORRADO, TRABAJO_BORRADO);
    cupsd_.habilitar("caja");
    ASSERT_GT(imprimir_o_fallar(*puerto(), "caja", "siguiente"), 0u);
    EXPECT_EQ(red_.esperar_tickets(1), std::vector<std::string>{"siguiente"})
        << "the cancelled ticket must never come out";
}

TEST_F(VigilanteCups, ElQueImprimeLoArrancaPorSuCuenta) {
    cupsd_.agregar_cola("caja", red_.dispositivo());
    cupsd_.deshabilitar("caja");
    TiempoDePrueba tiempo(1ms);
    std::uint32_t numero = imprimir_o_fallar(*puerto(tiempo.tiempo()), "caja", "atorado");
    EXPECT_TRUE(en_reposo()) << "the watch is not a print";
    for (int i = 0; i < 3000 && registro_.contenido().empty(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(registro_.contenido(), cancelado(numero));
    EXPECT_EQ(tiempo.siestas(), 24);
}

TEST_F(VigilanteCups, UnDispositivoQueNoAtiendeTieneSusSeiscientosSegundos) {
    PuertoSinImpresora muda;
    cupsd_.agregar_cola("caja", muda.dispositivo());
    std::uint32_t numero = imprimir_o_fallar(*puerto(), "caja", "nadie lo recibe");
    // The scheduler keeps trying the device: the job reads as printing.
    ASSERT_TRUE(esperar_estado(cupsd_.servidor(), numero, TRABAJO_IMPRIMIENDO));

    TiempoDePrueba tiempo;
    cups::vigilar_trabajo_cups(cupsd_.servidor(), "caja", numero, tiempo.tiempo());
    EXPECT_EQ(tiempo.siestas(), 120);
    EXPECT_EQ(registro_.contenido(), cancelado(numero));
}

// CUPS's USB backend with the printer unplugged: it reports "offline-report" and waits for the
// printer to come back, so the job sits "processing" for as long as nobody plugs it in.
constexpr std::string_view BACKEND_DESCONECTADO = R"(#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct desconectada "Vorbel" "Impresora desconectada"'
  exit 0
fi
echo 'STATE: +offline-report' >&2
echo 'INFO: Esperando a que la impresora vuelva' >&2
exec sleep infinity
)";

class ImpresoraDesconectada : public ImpresionCups {
  protected:
    ImpresoraDesconectada()
        : ImpresionCups({.backends = {{"desconectada", std::string(BACKEND_DESCONECTADO)}}}) {}

    RegistroDePrueba registro_;
};

TEST_F(ImpresoraDesconectada, SeVeSinConexionYSuTrabajoSeCancelaALosCientoVeinteSegundos) {
    cupsd_.agregar_cola("caja", "desconectada:/usb");
    const std::uint32_t numero = imprimir_o_fallar(*puerto(), "caja", "atorado");
    ASSERT_TRUE(
        esperar_estado(cupsd_.servidor(), numero, TRABAJO_IMPRIMIENDO | TRABAJO_SIN_CONEXION))
        << cupsd_.registro();

    auto lista = puerto()->listar_impresoras();
    ASSERT_TRUE(lista.has_value()) << lista.error();
    ASSERT_EQ(lista->size(), 2u);
    EXPECT_EQ(lista->front().nombre, "caja");
    EXPECT_EQ(lista->front().estado, PALABRA_SIN_CONEXION);

    // Offline is held up: the job gets the grace period only, not the printing allowance.
    TiempoDePrueba tiempo;
    cups::vigilar_trabajo_cups(cupsd_.servidor(), "caja", numero, tiempo.tiempo());
    EXPECT_EQ(tiempo.siestas(), 24);
    EXPECT_EQ(registro_.contenido(),
              std::string(RegistroDePrueba::PREFIJO) + "ERROR Se cancelo el trabajo " +
                  std::to_string(numero) +
                  ": seguia atorado en la cola de \"caja\". Asi no sale despues, sin nadie "
                  "enfrente\n");
    auto estado = TrabajoCups(cupsd_.servidor(), "caja", numero).estado();
    ASSERT_TRUE(estado.has_value());
    EXPECT_EQ(*estado & TRABAJO_BORRADO, TRABAJO_BORRADO);
}

TEST_F(VigilanteCups, UnTrabajoImpresoTerminaLaVigilanciaSinLinea) {
    cupsd_.agregar_cola("caja", red_.dispositivo());
    std::uint32_t numero = imprimir_o_fallar(*puerto(), "caja", "sale bien");
    ASSERT_EQ(red_.esperar_tickets(1).size(), 1u);
    ASSERT_TRUE(esperar_estado(cupsd_.servidor(), numero, TRABAJO_COMPLETO));

    TiempoDePrueba tiempo;
    cups::vigilar_trabajo_cups(cupsd_.servidor(), "caja", numero, tiempo.tiempo());
    EXPECT_EQ(tiempo.siestas(), 1);
    EXPECT_EQ(registro_.contenido(), "");
}

TEST_F(VigilanteCups, SinLaImpresoraOElTrabajoTerminaEnSilencio) {
    std::uint32_t numero = trabajo_en_cola_deshabilitada();
    TiempoDePrueba sin_trabajo;
    cups::vigilar_trabajo_cups(cupsd_.servidor(), "caja", numero + 100, sin_trabajo.tiempo());
    EXPECT_EQ(sin_trabajo.siestas(), 1) << "the first query finds no job";

    cupsd_.quitar_cola("caja");
    TiempoDePrueba sin_impresora;
    cups::vigilar_trabajo_cups(cupsd_.servidor(), "caja", numero, sin_impresora.tiempo());
    EXPECT_EQ(sin_impresora.siestas(), 0) << "a printer that is gone is not watched";
    EXPECT_EQ(registro_.contenido(), "");
}

class VigilanteSinPermiso : public ImpresionCups {
  protected:
    VigilanteSinPermiso() : ImpresionCups({.cancelar_prohibido = true}) {}
    RegistroDePrueba registro_;
};

TEST_F(VigilanteSinPermiso, UnaCancelacionRechazadaQuedaEnElRegistro) {
    cupsd_.agregar_cola("caja", "socket://127.0.0.1:9");
    cupsd_.deshabilitar("caja");
    std::uint32_t numero = imprimir_o_fallar(*puerto(), "caja", "atorado");
    TiempoDePrueba tiempo;
    cups::vigilar_trabajo_cups(cupsd_.servidor(), "caja", numero, tiempo.tiempo());
    EXPECT_EQ(registro_.contenido(), std::string(RegistroDePrueba::PREFIJO) + "ERROR El trabajo " +
                                         std::to_string(numero) +
                                         " sigue atorado en la cola de \"caja\" y no se pudo "
                                         "cancelar: Forbidden\n");
    EXPECT_EQ(TrabajoCups(cupsd_.servidor(), "caja", numero).estado(), 0u) << "still queued";
}

TEST_F(ImpresionCups, ElSondeoCuentaLosCambiosDeLasColas) {
    ImpresoraDeRed red;
    cupsd_.agregar_cola("caja", red.dispositivo());
    cupsd_.agregar_cola("cocina", red.dispositivo());
    const std::vector<std::function<void()>> pasos = {
        [&] { cupsd_.deshabilitar("caja"); },     // "pausada": one change
        [] {},                                    // nothing
        [&] { cupsd_.habilitar("caja"); },        // back to "lista"
        [&] { cupsd_.predeterminar("cocina"); },  // a new default
        [&] {
            cupsd_.deshabilitar("caja");  // two changes within one wait count once
            cupsd_.rechazar("cocina");
        },
    };
    auto cambios = std::make_shared<Cambios>();
    std::size_t paso = 0;
    vigilar_cambios(puerto(), cambios, [&] {
        if (paso == pasos.size()) {
            return false;
        }
        pasos[paso++]();
        return true;
    });
    EXPECT_EQ(cambios->contador.load(), 4u);
}

}  // namespace
