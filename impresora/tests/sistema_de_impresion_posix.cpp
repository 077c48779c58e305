// The CUPS layer in a test: a private cupsd of the test's own with one raw queue, its default,
// whose device is a loopback listener of the test.

#include "impresora/src/cups/cola_cups.hpp"
#include "impresora/tests/cupsd_de_prueba.hpp"
#include "impresora/tests/impresora_de_red.hpp"
#include "impresora/tests/sistema_de_impresion.hpp"

namespace impresora::pruebas {

namespace {

class SistemaCups final : public SistemaDeImpresionDePrueba {
  public:
    SistemaCups() {
        cupsd_.agregar_cola(COLA, red_.dispositivo());
        cupsd_.predeterminar(COLA);
    }

    std::unique_ptr<Cola> cola(Tiempo tiempo) override {
        return std::make_unique<cups::ColaCups>(cupsd_.servidor(), std::move(tiempo));
    }

    std::string nombre_de_la_cola() const override { return COLA; }

    // A raw queue's driver is CUPS's "Local Raw Printer"; its port, the device's address.
    Impresora registro_de_la_cola() const override {
        return {.nombre = COLA,
                .predeterminada = true,
                .simulada = false,
                .driver = "Local Raw Printer",
                .puerto = red_.dispositivo(),
                .estado = "lista"};
    }

    std::vector<std::string> esperar_tickets(std::size_t cuantos) override {
        return red_.esperar_tickets(cuantos);
    }

    std::string rechazar_trabajos() override {
        cupsd_.rechazar(COLA);
        return "Destination \"" + std::string(COLA) + "\" is not accepting jobs.";
    }

  private:
    static constexpr const char* COLA = "vorbel-prueba";

    CupsdDePrueba cupsd_;
    ImpresoraDeRed red_;
};

}  // namespace

std::unique_ptr<SistemaDeImpresionDePrueba> sistema_de_impresion_de_prueba() {
    return std::make_unique<SistemaCups>();
}

}  // namespace impresora::pruebas
