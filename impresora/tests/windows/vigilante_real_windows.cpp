// The watcher on the real spooler under Wine: once Wine has handed a job to CUPS the job is no
// longer in its own queue, so the first poll ends the watch without deleting anything.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "impresora/src/windows/cola.hpp"
#include "impresora/tests/registro_de_prueba.hpp"
#include "impresora/tests/sistema_de_impresion.hpp"

namespace {

using namespace impresora;

TEST(VigilanteEnWine, UnTrabajoEntregadoTerminaLaVigilanciaSinBorrarNada) {
    auto sistema = pruebas::sistema_de_impresion_de_prueba();
    pruebas::RegistroDePrueba registro;
    // ahora starts at the epoch and moves only through dormir, while pausas counts the sleeps.
    std::chrono::steady_clock::time_point ahora{};
    int pausas = 0;
    Tiempo tiempo{.ahora = [&] { return ahora; },
                  .dormir =
                      [&](std::chrono::steady_clock::duration pausa) {
                          ahora += pausa;
                          ++pausas;
                      }};
    std::vector<std::function<void()>> vigilancias;
    windows::ColaWindows cola(
        windows::winspool_del_sistema(), tiempo,
        [&](std::function<void()> vigilancia) { vigilancias.push_back(std::move(vigilancia)); });

    auto numero = cola.enviar(sistema->nombre_de_la_cola(), "ticket vigilado", "Ticket");
    ASSERT_TRUE(numero.has_value()) << texto_del_fallo(numero.error());
    ASSERT_EQ(vigilancias.size(), 1u);
    // Runs the stored watch at once. The job has already gone to CUPS, so after one sleep the
    // first poll ends the watch, with no deletion and no log line.
    vigilancias.front()();

    EXPECT_EQ(pausas, 1);
    EXPECT_EQ(registro.contenido(), "");
    // The printed bytes still reach the process listening on the queue's port.
    EXPECT_EQ(sistema->esperar_tickets(1), std::vector<std::string>{"ticket vigilado"});
}

TEST(VigilanteEnWine, UnaImpresoraQueYaNoEstaTerminaLaVigilanciaEnSilencio) {
    pruebas::RegistroDePrueba registro;
    int pausas = 0;
    Tiempo tiempo{.ahora = [] { return std::chrono::steady_clock::time_point{}; },
                  .dormir = [&](std::chrono::steady_clock::duration) { ++pausas; }};
    // OpenPrinterW fails for an unknown name before any sleep, so pausas stays 0 and nothing is
    // logged.
    windows::vigilar_trabajo(*windows::winspool_del_sistema(), "ya no está", 1, tiempo);
    EXPECT_EQ(pausas, 0);
    EXPECT_EQ(registro.contenido(), "");
}

}  // namespace
