#pragma once

// Everything a relay test runs against, all real: a private CUPS scheduler with a raw queue
// "Caja1" whose device is a listener of the test, the printer port over it, the store's API and
// relay in Python behind a test certificate authority, and the relay thread itself, on short
// times, running until the fixture ends.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/actividad.hpp"
#include "impresora/src/avisos.hpp"
#include "impresora/src/cups/cola_cups.hpp"
#include "impresora/src/impresion_local.hpp"
#include "impresora/src/sala/hilo.hpp"
#include "impresora/src/sala/red/red_del_sistema.hpp"
#include "impresora/tests/cupsd_de_prueba.hpp"
#include "impresora/tests/impresora_de_red.hpp"
#include "impresora/tests/red/autoridad_de_prueba.hpp"
#include "impresora/tests/red/sala_de_prueba.hpp"
#include "impresora/tests/tiempo_de_prueba.hpp"

namespace impresora::pruebas {

inline constexpr std::string_view TOKEN_DE_PRUEBA = "token-de-prueba-0123456789";

// The program's times divided by ten; the ping comes every second.
inline TiemposDeSala tiempos_cortos() {
    using std::chrono::milliseconds;
    TiemposDeSala t;
    t.sin_emparejar = milliseconds(100);
    t.reconexion = {milliseconds(100), milliseconds(200), milliseconds(500), milliseconds(1000),
                    milliseconds(3000)};
    t.conexion_larga = milliseconds(3000);
    t.pausa_por_prohibido = milliseconds(60000);
    t.paso = milliseconds(20);
    t.limite_de_red = milliseconds(5000);
    t.tic = milliseconds(50);
    t.ping = milliseconds(1000);
    return t;
}

// Waits, in short steps, until the condition holds or `limite` passes; tells which.
inline bool esperar_que(const std::function<bool()>& condicion,
                        std::chrono::milliseconds limite = std::chrono::milliseconds(30000)) {
    const auto hasta = std::chrono::steady_clock::now() + limite;
    while (!condicion()) {
        if (std::chrono::steady_clock::now() > hasta) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class EntornoDeSala {
  public:
    // The relay's and the API's certificate is issued for `nombres`.
    explicit EntornoDeSala(std::string_view nombres = AutoridadDePrueba::NOMBRES_DE_LOOPBACK)
        : autoridad(nombres) {
        cupsd.agregar_cola("Caja1", impresora.dispositivo());
    }
    EntornoDeSala(const EntornoDeSala&) = delete;
    EntornoDeSala& operator=(const EntornoDeSala&) = delete;
    ~EntornoDeSala() { parar(); }

    Destino destino(std::string api, std::string sala) const {
        return Destino{.api = std::move(api),
                       .sala = std::move(sala),
                       .impresora = "Caja1",
                       .ancho = 80,
                       .enviarSiempre = false};
    }

    // Saves the pairing and starts the relay thread on it.
    void arrancar(const Destino& destino, TiemposDeSala tiempos = tiempos_cortos(),
                  std::string token = std::string(TOKEN_DE_PRUEBA)) {
        sala = std::make_shared<Sala>(datos / "sala.json", std::vector<std::string>{},
                                      Guardado{.token = std::move(token), .destino = destino});
        hilo_ = std::thread([this, tiempos] {
            HiloSala hilo(sala, puerto, cambios, red_del_sistema(), tiempos);
            while (!parar_) {
                hilo.pasada();
            }
        });
    }

    // The printer-change poller, looking every 100 ms, until the fixture ends.
    void vigilar_impresoras() {
        vigilante_ = std::thread([this] {
            vigilar_cambios(puerto, cambios, [this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return !parar_.load();
            });
        });
    }

    // Stops the relay thread: a pairing change ends whatever it waits on.
    void parar() {
        parar_ = true;
        if (hilo_.joinable()) {
            (void)quitar_sala(*sala);
            hilo_.join();
        }
        if (vigilante_.joinable()) {
            vigilante_.join();
        }
        puerto.reset();
        cupsd.detener();
        tiempo_de_cola.terminar_vigilantes();
    }

    bool conectado() { return sala->emparejamiento.bloquear()->conectado; }
    std::string archivo_de_sala() const { return comun::pruebas::leer_todo(datos / "sala.json"); }

    AutoridadDePrueba autoridad;
    ConfianzaDePrueba confianza{autoridad.certificado_raiz()};
    SalaEnPython tienda{autoridad};
    CupsdDePrueba cupsd;
    ImpresoraDeRed impresora;
    TiempoInterrumpible tiempo_de_cola;
    comun::pruebas::CarpetaTemporal datos;
    std::atomic<std::uint32_t> trabajos_simulados_{0};
    std::shared_ptr<Actividad> actividad = std::make_shared<Actividad>();
    std::shared_ptr<Impresion> puerto = std::make_shared<ImpresionLocal>(
        actividad, std::make_unique<cups::ColaCups>(cupsd.servidor(), tiempo_de_cola.tiempo()),
        ImpresoraSimulada(
            ImpresoraSimulada::Entorno{.carpeta = [this] { return datos / "simulada"; },
                                       .hora = [] { return HoraLocal{2025, 3, 3, 14, 5, 9}; },
                                       .trabajos = &trabajos_simulados_}));
    std::shared_ptr<Cambios> cambios = std::make_shared<Cambios>();
    std::shared_ptr<Sala> sala;

  private:
    std::atomic<bool> parar_{false};
    std::thread hilo_;
    std::thread vigilante_;
};

}  // namespace impresora::pruebas
