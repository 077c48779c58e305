#include "impresora/src/impresion_local.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "comun/tests/carpeta_temporal.hpp"

namespace {

using namespace impresora;
using namespace std::chrono_literals;

struct RelojQuieto {
    Actividad::Instante ahora{std::chrono::hours(1)};
};

// A spooler double that answers as it is told and notes what reached it.
class ColaDePrueba final : public Cola {
  public:
    explicit ColaDePrueba(Actividad& actividad) : actividad_(actividad) {}

    std::expected<ListaDeImpresoras, std::string> listar() override { return lista; }

    ResultadoDeImpresion enviar(std::string_view impresora, std::string_view datos,
                                std::string_view titulo) override {
        ocupada_al_enviar = !actividad_.desocupada() && !actividad_.sin_uso();
        enviados += 1;
        ultimo = std::string(impresora) + "|" + std::string(datos) + "|" + std::string(titulo);
        if (lanzar) {
            throw std::runtime_error("fallo inesperado");
        }
        return respuesta;
    }

    std::expected<ListaDeImpresoras, std::string> lista = ListaDeImpresoras{};
    ResultadoDeImpresion respuesta = 1;
    bool lanzar = false;
    std::atomic<int> enviados{0};
    std::string ultimo;
    bool ocupada_al_enviar = false;

  private:
    Actividad& actividad_;
};

class PuertoLocal : public ::testing::Test {
  protected:
    PuertoLocal()
        : actividad_(std::make_shared<Actividad>([this] { return reloj_.ahora; })),
          cola_(new ColaDePrueba(*actividad_)),
          impresion_(actividad_, std::unique_ptr<Cola>(cola_),
                     ImpresoraSimulada(ImpresoraSimulada::Entorno{
                         .carpeta = [this] { return carpeta_ / "simulada"; },
                         .hora = [] { return HoraLocal{2025, 1, 1, 0, 0, 0}; },
                         .trabajos = &trabajos_})) {}

    // No print in progress, and the last one ended now.
    void esperar_reposo() {
        EXPECT_FALSE(actividad_->desocupada()) << "the last print should have ended just now";
        reloj_.ahora += 600s;
        EXPECT_TRUE(actividad_->desocupada()) << "a print is still counted";
        reloj_.ahora -= 600s;
    }

    RelojQuieto reloj_;
    comun::pruebas::CarpetaTemporal carpeta_;
    std::atomic<std::uint32_t> trabajos_{0};
    std::shared_ptr<Actividad> actividad_;
    ColaDePrueba* cola_;
    ImpresionLocal impresion_;
};

TEST_F(PuertoLocal, LaSimuladaVaAlFinalDeLaLista) {
    Impresora caja{
        .nombre = "Caja", .predeterminada = true, .driver = "d", .puerto = "p", .estado = "lista"};
    cola_->lista = ListaDeImpresoras{caja};
    auto lista = impresion_.listar_impresoras();
    ASSERT_TRUE(lista.has_value());
    ASSERT_EQ(lista->size(), 2u);
    EXPECT_EQ((*lista)[0], caja);
    EXPECT_EQ((*lista)[1].nombre, "Simulada (guarda en archivo)");
    EXPECT_EQ((*lista)[1].puerto, (carpeta_ / "simulada").string());
    EXPECT_TRUE((*lista)[1].simulada);

    cola_->lista = ListaDeImpresoras{};
    lista = impresion_.listar_impresoras();
    ASSERT_TRUE(lista.has_value());
    EXPECT_EQ(lista->size(), 1u) << "no printers still lists the simulated one";
}

TEST_F(PuertoLocal, UnaListaFallidaNoTraeNiLaSimulada) {
    cola_->lista = std::unexpected("Windows no dio la lista de impresoras: x");
    auto lista = impresion_.listar_impresoras();
    ASSERT_FALSE(lista.has_value());
    EXPECT_EQ(lista.error(), "Windows no dio la lista de impresoras: x");
    EXPECT_TRUE(actividad_->sin_uso()) << "listing is not printing";
}

TEST_F(PuertoLocal, SoloElNombreExactoEsLaSimulada) {
    for (std::string nombre : {"simulada (guarda en archivo)", "Simulada (guarda en archivo) ",
                               "Simulada  (guarda en archivo)"}) {
        ASSERT_TRUE(impresion_.imprimir(nombre, "x", "Ticket", "vista"));
        EXPECT_EQ(cola_->ultimo, nombre + "|x|Ticket");
    }
    EXPECT_EQ(cola_->enviados.load(), 3);
    EXPECT_EQ(trabajos_.load(), 0u);

    auto numero = impresion_.imprimir("Simulada (guarda en archivo)", "x", "Ticket", "vista");
    ASSERT_TRUE(numero.has_value());
    EXPECT_EQ(*numero, 1u);
    EXPECT_EQ(cola_->enviados.load(), 3);
}

TEST_F(PuertoLocal, CadaSalidaDevuelveLaMarcaDeOcupada) {
    struct Caso {
        const char* que;
        std::function<void()> preparar;
        std::string impresora;
    };
    const Caso casos[] = {
        {"impresa", [&] { cola_->respuesta = 12; }, "Caja"},
        {"no existe", [&] { cola_->respuesta = std::unexpected(NoExiste{"No existe"}); }, "X"},
        {"falla la cola", [&] { cola_->respuesta = std::unexpected(Fallo{"no"}); }, "Caja"},
        {"la cola se cae", [&] { cola_->lanzar = true; }, "Caja"},
        {"simulada", [] {}, "Simulada (guarda en archivo)"},
        {"simulada sin carpeta",
         [&] { comun::pruebas::escribir_todo(carpeta_ / "simulada", "archivo"); },
         "Simulada (guarda en archivo)"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.que);
        caso.preparar();
        reloj_.ahora += 1000s;
        try {
            (void)impresion_.imprimir(caso.impresora, "datos", "Ticket", std::nullopt);
        } catch (const std::runtime_error&) {
        }
        esperar_reposo();
    }
}

TEST_F(PuertoLocal, OcupadaMientrasLaColaTrabaja) {
    ASSERT_TRUE(impresion_.imprimir("Caja", "x", "Ticket", std::nullopt));
    EXPECT_TRUE(cola_->ocupada_al_enviar);
}

}  // namespace
