/*
 * Tests the pure helpers of the relay link. direccion_de_sala splits a relay URL and a ticket into
 * scheme, host, authority, port and request target, or returns an error. direccion_de_boleto
 * builds the URL for requesting a ticket. decidir_boleto maps an HTTP status and body onto the
 * ticket result variants.
 */
#include "impresora/src/sala/direccion.hpp"

#include <gtest/gtest.h>

#include "impresora/src/sala/boleto.hpp"

namespace impresora {
namespace {

// One row of the table: the relay URL, the ticket, and the parts expected back.
struct CasoDeDireccion {
    std::string sala;
    std::string boleto;
    DireccionDeSala esperada;
};

// Trailing slashes are dropped, so "///" gives the same target as no path. The ticket is
// percent-encoded except for letters, digits and -._~; é becomes its UTF-8 bytes %C3%A9. The
// authority keeps the port exactly as written ("localhost:+81"), while puerto parses it as 81.
// With no port, "wss" gets 443 and the upper-case "WSS" gets 80.
TEST(DireccionDeSala, PuertoBarrasYBoletoCodificado) {
    const std::vector<CasoDeDireccion> casos = {
        {"wss://salas.relevo.example.com",
         "a+b/c=",
         {"wss", "salas.relevo.example.com", "salas.relevo.example.com", 443,
          "/v1/conectar?boleto=a%2Bb%2Fc%3D"}},
        {"wss://salas.relevo.example.com///",
         "a+b/c=",
         {"wss", "salas.relevo.example.com", "salas.relevo.example.com", 443,
          "/v1/conectar?boleto=a%2Bb%2Fc%3D"}},
        {"ws://127.0.0.1:8443/base/",
         "-._~Az09",
         {"ws", "127.0.0.1", "127.0.0.1:8443", 8443, "/base/v1/conectar?boleto=-._~Az09"}},
        {"ws://localhost", "", {"ws", "localhost", "localhost", 80, "/v1/conectar?boleto="}},
        {"http://localhost:+81",
         "x",
         {"http", "localhost", "localhost:+81", 81, "/v1/conectar?boleto=x"}},
        {"WSS://h", "é \n", {"WSS", "h", "h", 80, "/v1/conectar?boleto=%C3%A9%20%0A"}},
    };
    for (const auto& caso : casos) {
        auto direccion = direccion_de_sala(caso.sala, caso.boleto);
        ASSERT_TRUE(direccion) << caso.sala << ": " << direccion.error();
        EXPECT_EQ(*direccion, caso.esperada) << caso.sala << " -> " << direccion->autoridad << " "
                                             << direccion->puerto << " " << direccion->destino;
    }
}

// Rejected cases include: no scheme, an empty host, a port that is empty, signed oddly, negative,
// above 65535 or non-numeric, control characters, a space, DEL, or a leading space. The error text
// must never contain the ticket. The range edges 0 and 65535 are accepted.
TEST(DireccionDeSala, SinHostConPuertoIlegibleOConControlesNoSirveYNoNombraElBoleto) {
    using namespace std::string_literals;
    for (std::string sala :
         {"salas.example.com"s, "wss://"s, "wss://@h"s, "wss://h:"s, "wss://h:+"s, "wss://h:-1"s,
          "wss://h:65536"s, "wss://h:8a"s, "wss://h:++1"s, "ws://h/x\r\nX-Inyectado: 1"s,
          "ws://h/x y"s, "ws://h/\t"s, "ws://h/\0x"s, "ws://h/\x7f"s, " ws://h"s}) {
        auto direccion = direccion_de_sala(sala, "SECRETO");
        ASSERT_FALSE(direccion) << testing::PrintToString(sala);
        EXPECT_EQ(direccion.error().find("SECRETO"), std::string::npos);
    }
    EXPECT_EQ(direccion_de_sala("wss://h:65535", "")->puerto, 65535);
    EXPECT_EQ(direccion_de_sala("wss://h:0", "")->puerto, 0);
}

// Trailing slashes are removed before "/agente/boleto" is appended; the port and path are kept.
TEST(DireccionDeBoleto, SinLasBarrasFinales) {
    EXPECT_EQ(direccion_de_boleto("https://api.pos.example.com"),
              "https://api.pos.example.com/agente/boleto");
    EXPECT_EQ(direccion_de_boleto("http://127.0.0.1:9/x///"), "http://127.0.0.1:9/x/agente/boleto");
}

struct CasoDeBoleto {
    long estado;
    std::string cuerpo;
    ResultadoDeBoleto esperado;
};

// A 200 gives a Boleto only for a JSON object whose "boleto" is a string, even an empty one. A
// number, an array, non-JSON or trailing junk gives "Respuesta sin boleto". A 401 revokes only
// with error "agente.revocado". A 403 is Prohibido whatever the body. Any other status is reported
// by its number.
TEST(DecidirBoleto, CadaEstadoYCuerpo) {
    const std::vector<CasoDeBoleto> casos = {
        {200, R"({"boleto":"b-1"})", Boleto{"b-1"}},
        {200, R"({"boleto":""})", Boleto{""}},
        {200, R"( {"otro":1,"boleto":"x"} )", Boleto{"x"}},
        {200, R"({"boleto":5})", SinBoleto{"Respuesta sin boleto"}},
        {200, R"(["boleto"])", SinBoleto{"Respuesta sin boleto"}},
        {200, "no es json", SinBoleto{"Respuesta sin boleto"}},
        {200, R"({"boleto":"x"} basura)", SinBoleto{"Respuesta sin boleto"}},
        {401, R"({"error":"agente.revocado"})", CredencialRevocada{}},
        {401, R"({"error":"otra.cosa"})", SinBoleto{"La API contesto 401"}},
        {401, "", SinBoleto{"La API contesto 401"}},
        {403, "", Prohibido{}},
        {403, R"({"error":"agente.revocado"})", Prohibido{}},
        {500, R"({"boleto":"x"})", SinBoleto{"La API contesto 500"}},
        {302, "", SinBoleto{"La API contesto 302"}},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(decidir_boleto(caso.estado, caso.cuerpo), caso.esperado)
            << caso.estado << " " << caso.cuerpo;
    }
}

}  // namespace
}  // namespace impresora
