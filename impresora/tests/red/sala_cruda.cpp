// The relay connection against a relay that ends the WebSocket but never its TCP connection: it
// sends a close frame or breaks the protocol and then holds the socket open, and it never answers
// the agent's own close. The connection must end by itself within about a tick all the same.

#include <gtest/gtest.h>

#include <array>

#include "impresora/src/protocolo.hpp"
#include "impresora/tests/red/entorno_de_sala.hpp"
#include "impresora/tests/registro_de_prueba.hpp"

namespace impresora {
namespace {

using namespace std::chrono_literals;
using pruebas::SalaEnPython;

constexpr std::string_view LISTA = R"({"ancho":80,"lista":true,"tipo":"lista","version":"0.5.0"})";

// One frame as a relay sends it, unmasked: the first byte (FIN, RSV and opcode) and the payload.
std::string marco(unsigned char primero, std::string_view datos) {
    std::string bytes(1, static_cast<char>(primero));
    if (datos.size() < 126) {
        bytes.push_back(static_cast<char>(datos.size()));
    } else if (datos.size() <= 0xFFFF) {
        bytes.push_back(static_cast<char>(126));
        bytes.push_back(static_cast<char>(datos.size() >> 8));
        bytes.push_back(static_cast<char>(datos.size() & 0xFF));
    } else {
        bytes.push_back(static_cast<char>(127));
        for (int corrimiento = 56; corrimiento >= 0; corrimiento -= 8) {
            bytes.push_back(static_cast<char>((datos.size() >> corrimiento) & 0xFF));
        }
    }
    return bytes + std::string(datos);
}

// One text message of 2 MiB and 64 KiB, in frames of 64 KiB.
std::string mensaje_de_mas_de_dos_megas() {
    const std::string trozo(64 * 1024, 'x');
    std::string bytes = marco(0x01, trozo);
    for (int i = 0; i < 32; ++i) {
        bytes += marco(0x00, trozo);
    }
    return bytes + marco(0x80, trozo);
}

// The program's times, but no reconnection within the test: "estado" stays as the end left it.
TiemposDeSala tiempos_sin_reconectar() {
    TiemposDeSala tiempos;
    tiempos.reconexion.fill(std::chrono::minutes(10));
    return tiempos;
}

std::string estado(pruebas::EntornoDeSala& entorno) {
    return atender_pedido(R"({"accion":"estado","id":1,"tipo":"sala"})", *entorno.puerto,
                          *entorno.sala);
}

constexpr std::string_view NO_CONECTADO =
    R"({"conectado":false,"emparejado":true,"id":1,"ok":true})";

// Well below the first ping (30 s) and the send limit (20 s) that ended such a connection before,
// and far above the tick it is given: a busy machine does not reach it.
constexpr auto LIMITE = 10s;

struct FinDeLaSala {
    std::string nombre;
    bool cifrada;
    std::string bytes;
    int codigo;         // the close code the agent answers with
    std::string error;  // what "Se corto la sala" says; empty: a normal end, nothing logged
};

TEST(SalaQueNoSuelta, UnCierreOUnaViolacionTerminanLaConexionAunqueElTcpSigaAbierto) {
    const std::string cierre_normal = marco(0x88, "\x03\xE8");
    const std::string texto_no_utf8 = marco(0x81, "\xC3\x28");
    const FinDeLaSala casos[] = {
        {"cierre 1000", false, cierre_normal, 1000, ""},
        {"cierre 1000 por TLS", true, cierre_normal, 1000, ""},
        {"texto que no es UTF-8", false, texto_no_utf8, 1007,
         "The WebSocket frame payload was not valid utf8"},
        {"texto que no es UTF-8 por TLS", true, texto_no_utf8, 1007,
         "The WebSocket frame payload was not valid utf8"},
        {"marco enmascarado", false, std::string("\x81\x82\x01\x02\x03\x04\x60\x60", 8), 1002,
         "The WebSocket frame was masked"},
        {"RSV1", false, marco(0xC1, "a"), 1002,
         "The WebSocket frame contained illegal reserved bits"},
        {"opcode 3", false, marco(0x83, ""), 1002,
         "The WebSocket frame contained an illegal opcode"},
        {"ping de 126 bytes", false, marco(0x89, std::string(126, 'p')), 1002,
         "The WebSocket control frame size was invalid"},
        {"ping sin terminar", false, marco(0x09, ""), 1002,
         "The WebSocket control frame was fragmented"},
        {"continuacion huerfana", false, marco(0x80, "a"), 1002,
         "The WebSocket continuation frame was unexpected"},
        {"cierre de un byte", false, marco(0x88, "\x03"), 1002,
         "The WebSocket close frame payload size was invalid"},
        {"mas de 2 MiB en trozos de 64 KiB", false, mensaje_de_mas_de_dos_megas(), 1009,
         "The WebSocket message exceeded the locally configured limit"},
    };
    for (const FinDeLaSala& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        pruebas::RegistroDePrueba registro;
        pruebas::EntornoDeSala entorno;
        auto& tienda = entorno.tienda;
        const std::string sala = caso.cifrada ? tienda.sala_cruda_tls() : tienda.sala_cruda();
        entorno.arrancar(entorno.destino(tienda.api(), sala), tiempos_sin_reconectar());
        tienda.esperar(SalaEnPython::mensaje(std::string(LISTA)));
        ASSERT_TRUE(pruebas::esperar_que([&] { return entorno.conectado(); }));

        const std::size_t desde = tienda.cuantos();
        ASSERT_EQ(tienda.enviar_crudo(caso.bytes), 1);
        EXPECT_EQ(tienda.esperar(SalaEnPython::de_tipo("cierre"), desde)["codigo"], caso.codigo);
        ASSERT_TRUE(pruebas::esperar_que([&] { return !entorno.conectado(); }, LIMITE))
            << registro.contenido();
        EXPECT_EQ(estado(entorno), NO_CONECTADO);
        tienda.esperar(SalaEnPython::de_tipo("fin"), desde);
        if (caso.error.empty()) {
            // The thread logs how the connection ended, if at all, before it waits to reconnect:
            // once it has ended, nothing more can come.
            entorno.parar();
            EXPECT_EQ(registro.contenido(), std::string(pruebas::RegistroDePrueba::PREFIJO) +
                                                "INFO Conectado a la sala de la tienda\n");
        } else {
            const std::string linea = "INFO Se corto la sala: " + caso.error + "\n";
            EXPECT_TRUE(pruebas::esperar_que([&] {
                return registro.contenido().find(linea) != std::string::npos;
            })) << registro.contenido();
        }
    }
}

TEST(SalaQueNoSuelta, AlCambiarElEmparejamientoCierraSinEstadoYSinEsperarLaRespuesta) {
    for (bool cifrada : {false, true}) {
        SCOPED_TRACE(cifrada ? "por TLS" : "plana");
        pruebas::EntornoDeSala entorno;
        auto& tienda = entorno.tienda;
        // A long tick: waiting for the relay's answer to the close would take one.
        TiemposDeSala tiempos = tiempos_sin_reconectar();
        tiempos.tic = 4s;
        const std::string sala = cifrada ? tienda.sala_cruda_tls() : tienda.sala_cruda();
        entorno.arrancar(entorno.destino(tienda.api(), sala), tiempos);
        tienda.esperar(SalaEnPython::mensaje(std::string(LISTA)));
        ASSERT_TRUE(pruebas::esperar_que([&] { return entorno.conectado(); }));

        const std::size_t desde = tienda.cuantos();
        ASSERT_TRUE(quitar_sala(*entorno.sala));
        const auto cierre = tienda.esperar(SalaEnPython::de_tipo("cierre"), desde);
        EXPECT_EQ(cierre["codigo"], 1005) << "a close without status code reads as 1005";
        const auto fin = tienda.esperar(SalaEnPython::de_tipo("fin"), desde);
        EXPECT_LT(fin["t"].get<double>() - cierre["t"].get<double>(), 2.0)
            << "the agent waited for an answer that never comes";
        EXPECT_TRUE(pruebas::esperar_que([&] { return !entorno.conectado(); }, LIMITE));
    }
}

}  // namespace
}  // namespace impresora
