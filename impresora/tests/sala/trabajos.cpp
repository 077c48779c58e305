#include "impresora/src/sala/trabajos.hpp"

#include <gtest/gtest.h>

#include "comun/base64.hpp"
#include "impresora/tests/registro_de_prueba.hpp"
#include "impresora/tests/sala/dobles_de_sala.hpp"

namespace impresora {
namespace {

using pruebas::PuertoDeSala;

Destino destino(bool enviar_siempre = false) {
    return Destino{.api = "https://api",
                   .sala = "wss://sala",
                   .impresora = "Caja 1",
                   .ancho = 80,
                   .enviarSiempre = enviar_siempre};
}

TEST(LeerTrabajo, SoloUnObjetoConLasCadenasNecesarias) {
    EXPECT_EQ(leer_trabajo(R"({"datos":"QQ==","de":"c","id":"1","tipo":"trabajo_listo"})"),
              (TrabajoListo{"1", "c", "QQ==", "Ticket"}));
    EXPECT_EQ(
        leer_trabajo(
            R"({"datos":"","de":"c","id":"1","tipo":"trabajo_listo","titulo":"Mesa","x":[]})"),
        (TrabajoListo{"1", "c", "", "Mesa"}));
    EXPECT_EQ(
        leer_trabajo(R"({"datos":"","de":"c","id":"1","tipo":"trabajo_listo","titulo":3})")->titulo,
        "Ticket");
    for (std::string texto :
         {R"({"datos":"QQ==","de":"c","id":1,"tipo":"trabajo_listo"})",
          R"({"datos":"QQ==","de":"c","tipo":"trabajo_listo"})",
          R"({"datos":"QQ==","id":"1","tipo":"trabajo_listo"})",
          R"({"de":"c","id":"1","tipo":"trabajo_listo"})",
          R"({"datos":"QQ==","de":"c","id":"1","tipo":"Trabajo_listo"})",
          R"({"datos":"QQ==","de":"c","id":"1"})", R"([1])", "ping", "PONG", ""}) {
        EXPECT_FALSE(leer_trabajo(texto)) << texto;
    }
}

TEST(MensajesDeSala, TextosExactos) {
    EXPECT_EQ(mensaje_lista(true, 80),
              R"({"ancho":80,"lista":true,"tipo":"lista","version":"0.5.0"})");
    EXPECT_EQ(mensaje_lista(false, 0),
              R"({"ancho":0,"lista":false,"tipo":"lista","version":"0.5.0"})");
    EXPECT_EQ(mensaje_resultado(true, {"j\"1", "caja ñ", "", ""}),
              R"({"estado":"impreso","id":"j\"1","para":"caja ñ","tipo":"resultado"})");
    EXPECT_EQ(mensaje_resultado(false, {"2", "c", "", ""}),
              R"({"estado":"fallo","id":"2","para":"c","tipo":"resultado"})");
}

TEST(ImpresoraLista, NombreExactoYEstado) {
    PuertoDeSala puerto;
    struct Caso {
        ListaDeImpresoras lista;
        bool siempre;
        bool esperada;
    };
    const std::vector<Caso> casos = {
        {{PuertoDeSala::impresora("Caja 1")}, false, true},
        {{PuertoDeSala::impresora("Caja 1", "pausada")}, false, false},
        {{PuertoDeSala::impresora("Caja 1", "pausada")}, true, true},
        {{PuertoDeSala::impresora("caja 1")}, false, false},
        {{PuertoDeSala::impresora("caja 1")}, true, false},
        {{PuertoDeSala::impresora("Caja 1 ")}, true, false},
        {{}, true, false},
        {{PuertoDeSala::impresora("Otra"), PuertoDeSala::impresora("Caja 1", "sin papel"),
          PuertoDeSala::impresora("Caja 1")},
         false,
         true},
    };
    for (const auto& caso : casos) {
        puerto.lista = caso.lista;
        EXPECT_EQ(impresora_lista(puerto, destino(caso.siempre)), caso.esperada);
    }
    puerto.lista = std::unexpected(std::string("sin spooler"));
    EXPECT_TRUE(impresora_lista(puerto, destino()));
}

class ImprimirTrabajoDeSala : public testing::Test {
  protected:
    std::expected<void, std::string> imprimir(std::string_view datos) {
        return imprimir_trabajo_de_sala(datos, "Mesa 2", destino(), puerto_);
    }
    pruebas::RegistroDePrueba registro_;
    PuertoDeSala puerto_;
};

TEST_F(ImprimirTrabajoDeSala, ImprimeLosBytesConElTituloYSinVistaPrevia) {
    ASSERT_TRUE(imprimir(comun::codificar_base64(std::string("\x1b@hola\0", 7))));
    ASSERT_EQ(puerto_.encargos.size(), 1u);
    EXPECT_EQ(puerto_.encargos[0],
              (PuertoDeSala::Encargo{"Caja 1", std::string("\x1b@hola\0", 7), "Mesa 2", false}));
    EXPECT_EQ(registro_.contenido(),
              std::string(registro_.PREFIJO) + "INFO Trabajo 7 de la sala (7 bytes)\n");
}

TEST_F(ImprimirTrabajoDeSala, CadaRechazoEnSuOrden) {
    const std::string un_mega = comun::codificar_base64(std::string(1 << 20, 'x'));
    ASSERT_EQ(un_mega.size(), 1'398'104u);
    EXPECT_EQ(imprimir(un_mega + "A").error(), "el ticket pesa mas de un mega");
    EXPECT_EQ(imprimir("no base64!").error(), "no viene en base64");
    EXPECT_EQ(imprimir("QQ").error(), "no viene en base64");
    EXPECT_EQ(imprimir("QR==").error(), "no viene en base64");
    EXPECT_EQ(imprimir("QQ==\n").error(), "no viene en base64");
    EXPECT_EQ(imprimir("").error(), "viene vacio");
    puerto_.lista = ListaDeImpresoras{PuertoDeSala::impresora("Caja 1", "con error")};
    EXPECT_EQ(imprimir("QQ==").error(), "la impresora no esta lista");
    EXPECT_TRUE(puerto_.encargos.empty());
    EXPECT_EQ(registro_.contenido(), "");

    puerto_.lista = ListaDeImpresoras{PuertoDeSala::impresora("Caja 1")};
    puerto_.resultado = std::unexpected(FalloDeImpresion(NoExiste{"No existe la impresora"}));
    EXPECT_EQ(imprimir("QQ==").error(), "No existe la impresora");
    puerto_.resultado = std::unexpected(FalloDeImpresion(Fallo{"Se trabo"}));
    EXPECT_EQ(imprimir("QQ==").error(), "Se trabo");
}

TEST_F(ImprimirTrabajoDeSala, UnMegaJustoPasa) {
    ASSERT_TRUE(imprimir(comun::codificar_base64(std::string(1 << 20, 'x'))));
    EXPECT_EQ(puerto_.encargos.at(0).datos.size(), 1u << 20);
}

}  // namespace
}  // namespace impresora
