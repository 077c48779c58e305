/*
 * Checks that vigilar_cambios counts changes in the printer list against a scripted port. Each
 * call to listar_impresoras hands out the next scripted result, and the go-on predicate turns
 * false once every result has been handed out. The test then reads the shared Cambios counter. The
 * cases pin down four rules: the first good list is only a baseline; any field difference or a new
 * order is one change; a failed listing neither counts nor replaces the last good list; and when
 * start-up fails, the first success counts.
 */
#include "impresora/src/avisos.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace impresora;

using Resultado = std::expected<ListaDeImpresoras, std::string>;

// A port whose lists come from a script, one per call.
class PuertoGuionado final : public Impresion {
  public:
    explicit PuertoGuionado(std::vector<Resultado> guion) : guion_(std::move(guion)) {}

    // Post-increment reads index 0 on the first call; at() throws std::out_of_range if the watcher
    // asks past the script.
    Resultado listar_impresoras() override { return guion_.at(llamadas_++); }
    ResultadoDeImpresion imprimir(std::string_view, std::string_view, std::string_view,
                                  std::optional<std::string_view>) override {
        // The watcher only lists, so printing just returns a failure.
        return std::unexpected(Fallo{"no se usa"});
    }
    std::size_t llamadas() const { return llamadas_; }

  private:
    std::vector<Resultado> guion_;
    std::size_t llamadas_ = 0;
};

// Driver and port are fixed so two records differ only in the fields a case sets.
Impresora impresora(std::string nombre, std::string estado = "lista", bool predeterminada = false) {
    return Impresora{.nombre = std::move(nombre),
                     .predeterminada = predeterminada,
                     .driver = "Generic",
                     .puerto = "socket://10.0.0.9",
                     .estado = std::move(estado)};
}

const Resultado FALLA = std::unexpected("Windows no dio la lista de impresoras: x");

TEST(VigilarCambios, CuentaCadaListaDistintaDeLaUltimaBuena) {
    const Impresora caja = impresora("A", "lista", true);
    const Resultado a = ListaDeImpresoras{caja, impresora("B")};
    const Resultado a_sin_conexion =
        ListaDeImpresoras{impresora("A", "sin conexión", true), impresora("B")};
    // Same two records in reverse order; its case expects 1, so the comparison is order-sensitive.
    const Resultado b_primero = ListaDeImpresoras{impresora("B"), caja};
    // Two records change, one change of the list.
    const Resultado b_predeterminada =
        ListaDeImpresoras{impresora("A"), impresora("B", "lista", true)};
    // Each copy of caja changes one field, so each of the three cases checks that this field alone
    // is compared.
    Impresora otro_puerto = caja;
    otro_puerto.puerto = "usb://x";
    Impresora otro_driver = caja;
    otro_driver.driver = "generic";
    Impresora simulada = caja;
    simulada.simulada = true;

    struct Caso {
        const char* que;
        std::vector<Resultado> guion;  // the first is the start-up list
        std::uint64_t cambios;
    };
    // Trace of the case with a, FALLA, a_sin_conexion: the failure leaves a as the last good list,
    // and a_sin_conexion differs from it, so 1. With FALLA, a, a there is no good baseline, so the
    // first a counts and the repeat does not, again 1.
    const std::vector<Caso> casos = {
        {"la primera lista no cuenta", {a}, 0},
        {"sin cambios", {a, a, a}, 0},
        {"sin conexión y de vuelta", {a, a_sin_conexion, a}, 2},
        {"otra predeterminada es un cambio", {a, b_predeterminada}, 1},
        {"otro orden", {a, b_primero}, 1},
        {"otro puerto", {a, ListaDeImpresoras{otro_puerto, impresora("B")}}, 1},
        {"otro driver", {a, ListaDeImpresoras{otro_driver, impresora("B")}}, 1},
        {"simulada", {a, ListaDeImpresoras{simulada, impresora("B")}}, 1},
        {"una impresora menos", {a, ListaDeImpresoras{caja}}, 1},
        {"fallas que no cuentan", {a, FALLA, FALLA, a}, 0},
        {"tras fallas, solo si difiere de la última buena", {a, FALLA, a_sin_conexion}, 1},
        {"falla la primera: el primer éxito cuenta", {FALLA, a, a}, 1},
        {"falla la primera y luego más fallas", {FALLA, FALLA}, 0},
    };
    for (const Caso& caso : casos) {
        auto puerto = std::make_shared<PuertoGuionado>(caso.guion);
        auto cambios = std::make_shared<Cambios>();
        // The predicate is true while scripted results remain, so the loop reads exactly
        // guion.size() lists, which the next check confirms.
        vigilar_cambios(puerto, cambios, [&] { return puerto->llamadas() < caso.guion.size(); });
        EXPECT_EQ(puerto->llamadas(), caso.guion.size()) << caso.que;
        EXPECT_EQ(cambios->contador.load(), caso.cambios) << caso.que;
    }
}

}  // namespace
