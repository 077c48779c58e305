/*
 * Tests atender_pedido, which takes the raw text of one request and answers with a JSON string,
 * using a fake printer port and a test room. PuertoDePrueba returns a list or print result set by
 * each test and records every print it gets, while RegistroDePrueba captures log lines. Each test
 * therefore checks three things: the reply text, the prints that reached the port, and the log.
 * Replies echo the request's "id" and write their keys sorted.
 */
#include "impresora/src/protocolo.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "comun/base64.hpp"
#include "comun/cripto.hpp"
#include "impresora/tests/registro_de_prueba.hpp"
#include "impresora/tests/sala/comun_de_sala.hpp"

namespace impresora {
namespace {

using pruebas::RegistroDePrueba;
using pruebas::SalaDePrueba;

// A printer port that answers as told and keeps every print it was asked for.
class PuertoDePrueba final : public Impresion {
  public:
    // Owned copies of one print call's arguments, because the views passed to imprimir need not
    // outlive the call.
    struct Encargo {
        std::string impresora;
        std::string datos;
        std::string titulo;
        std::optional<std::string> vista_previa;
        bool operator==(const Encargo&) const = default;
    };

    // Returns whatever the test stored, list or error, unchanged.
    std::expected<ListaDeImpresoras, std::string> listar_impresoras() override { return lista; }

    ResultadoDeImpresion imprimir(std::string_view impresora, std::string_view datos,
                                  std::string_view titulo,
                                  std::optional<std::string_view> vista_previa) override {
        encargos.push_back(
            {std::string(impresora), std::string(datos), std::string(titulo),
             vista_previa ? std::optional<std::string>(*vista_previa) : std::nullopt});
        // Every call gets the same stored result, 12 unless a test changes it.
        return resultado;
    }

    std::expected<ListaDeImpresoras, std::string> lista;
    ResultadoDeImpresion resultado = 12;
    std::vector<Encargo> encargos;
};

// Each test gets a fresh port, log capture and room.
class AtenderPedido : public testing::Test {
  protected:
    std::string atender(std::string_view texto) {
        // Hands the text to the real handler with the fake port and the test room's state.
        return atender_pedido(texto, puerto, *sala.sala);
    }

    // A print request for the printer P with the given base64 text.
    std::string imprimir(std::string_view datos) {
        // The base64 text is spliced in unescaped, so a backslash sequence in a case becomes a
        // JSON escape inside the data string.
        return atender(R"({"datos":")" + std::string(datos) + R"(","id":1,"impresora":"P",)" +
                       R"("tipo":"imprimir"})");
    }

    RegistroDePrueba registro;
    PuertoDePrueba puerto;
    SalaDePrueba sala;
};

struct Caso {
    std::string pedido;
    std::string_view respuesta;
};

// Unparseable text has no id to echo, so it is null here.
constexpr std::string_view NO_ES_JSON =
    R"({"error":"JSON_INVALIDO","id":null,"mensaje":"El mensaje no es JSON","ok":false})";
constexpr std::string_view HOLA =
    R"({"actualizado":null,"agente":"vorbel-impresora","capacidades":["sala","avisos"],)"
    R"("id":null,"ok":true,"protocolo":1,"protocoloMinimo":1,"version":"0.5.0"})";

// A second value after the first, an unclosed object and arrays nested 200 deep are all answered
// as not JSON, while whitespace around a valid request is accepted. Id keys are matched
// case-sensitively, so "ID" and "Id" are ignored. Numbers in the id keep their form: 1E2 comes
// back as 100.0, -0 as -0.0, and the 64-bit unsigned maximum and signed minimum come back
// unchanged.
TEST_F(AtenderPedido, CopiaElIdYRechazaLoQueNoEsUnPedido) {
    const std::vector<Caso> casos = {
        {"", NO_ES_JSON},
        {"xyz", NO_ES_JSON},
        {R"({"id":1,"tipo":"hola"} {"tipo":"hola"})", NO_ES_JSON},
        {R"({"id":1,"tipo":"hola")", NO_ES_JSON},
        {std::string(200, '[') + std::string(200, ']'), NO_ES_JSON},
        {" \t\r\n[\"hola\"]\r\n ", HOLA},
        {R"({"tipo":"hola"})", HOLA},
        // Only an object carries an id; every other request echoes null.
        {R"(5)",
         R"({"error":"PEDIDO_INVALIDO","id":null,"mensaje":"No se entendió el pedido: )"
         R"(invalid type: integer `5`, expected internally tagged enum Pedido","ok":false})"},
        {R"("hola")",
         R"({"error":"PEDIDO_INVALIDO","id":null,"mensaje":"No se entendió el pedido: )"
         R"(invalid type: string \"hola\", expected internally tagged enum Pedido","ok":false})"},
        {R"(["sala","borrar"])",
         R"({"error":"PEDIDO_INVALIDO","id":null,"mensaje":"No se entendió el pedido: unknown )"
         R"(variant `borrar`, expected one of `preparar`, `conectar`, `quitar`, `estado`",)"
         R"("ok":false})"},
        {R"({"id":"a1"})", R"({"error":"PEDIDO_INVALIDO","id":"a1","mensaje":"No se entendió )"
                           R"(el pedido: missing field `tipo`","ok":false})"},
        {R"({"id":[true,null],"tipo":"Hola"})",
         R"({"error":"PEDIDO_INVALIDO","id":[true,null],"mensaje":"No se entendió el pedido: )"
         R"(unknown variant `Hola`, expected one of `hola`, `impresoras`, `imprimir`, `sala`",)"
         R"("ok":false})"},
        {R"({"accion":"conectar","ancho":"48","id":3,"tipo":"sala"})",
         R"({"error":"PEDIDO_INVALIDO","id":3,"mensaje":"No se entendió el pedido: invalid )"
         R"(type: string \"48\", expected u16","ok":false})"},
        {R"({"ID":1,"Id":2,"tipo":"hola"})", HOLA},
        // The id comes back as the reader holds it, keys in order, the last of a repeated key.
        {R"({"id":{"b":1,"a":"é\u0001\n"},"tipo":"hola"})",
         R"({"actualizado":null,"agente":"vorbel-impresora","capacidades":["sala","avisos"],)"
         R"("id":{"a":"é\u0001\n","b":1},"ok":true,"protocolo":1,"protocoloMinimo":1,)"
         R"("version":"0.5.0"})"},
        {R"({"id":1,"id":2,"tipo":"impresoras","tipo":"x"})",
         R"({"error":"PEDIDO_INVALIDO","id":2,"mensaje":"No se entendió el pedido: unknown )"
         R"(variant `x`, expected one of `hola`, `impresoras`, `imprimir`, `sala`","ok":false})"},
        {R"({"id":1E2,"tipo":"sala","accion":"estado"})",
         R"({"conectado":false,"emparejado":false,"id":100.0,"ok":true})"},
        {R"({"id":-0,"tipo":"sala","accion":"estado"})",
         R"({"conectado":false,"emparejado":false,"id":-0.0,"ok":true})"},
        {R"({"id":18446744073709551615,"tipo":"sala","accion":"estado"})",
         R"({"conectado":false,"emparejado":false,"id":18446744073709551615,"ok":true})"},
        {R"({"id":-9223372036854775808,"tipo":"sala","accion":"estado"})",
         R"({"conectado":false,"emparejado":false,"id":-9223372036854775808,"ok":true})"},
    };
    // Compared as exact strings, so key order and number formatting are part of what is checked.
    for (const auto& caso : casos) {
        EXPECT_EQ(atender(caso.pedido), caso.respuesta) << caso.pedido;
    }
    // None of these requests may reach the printer or write to the log.
    EXPECT_TRUE(puerto.encargos.empty());
    EXPECT_EQ(registro.contenido(), "");
}

// The reply shows every field of each printer, with false flags written out. A failed listing is
// reported as FALLO_WINDOWS, with the port's message passed through as is.
TEST_F(AtenderPedido, ListaLasImpresorasEnElOrdenDelPuerto) {
    puerto.lista = ListaDeImpresoras{
        {.nombre = "Caja \"1\"",
         .predeterminada = true,
         .driver = "Generic",
         .puerto = "socket://10.0.0.5",
         .estado = "sin conexión"},
        {.nombre = "Simulada (guarda en archivo)",
         .simulada = true,
         .driver = "Vorbel Impresora",
         .puerto = "/datos/simulada",
         .estado = "lista"},
    };
    EXPECT_EQ(atender(R"({"id":"l","tipo":"impresoras"})"),
              R"({"id":"l","impresoras":[{"driver":"Generic","estado":"sin conexión",)"
              R"("nombre":"Caja \"1\"","predeterminada":true,"puerto":"socket://10.0.0.5",)"
              R"("simulada":false},{"driver":"Vorbel Impresora","estado":"lista",)"
              R"j("nombre":"Simulada (guarda en archivo)","predeterminada":false,)j"
              R"("puerto":"/datos/simulada","simulada":true}],"ok":true})");

    puerto.lista = std::unexpected("Windows no dio la lista de impresoras: Acceso denegado.");
    EXPECT_EQ(atender(R"({"id":"l","tipo":"impresoras"})"),
              R"({"error":"FALLO_WINDOWS","id":"l","mensaje":"Windows no dio la lista de )"
              R"(impresoras: Acceso denegado.","ok":false})");
    EXPECT_EQ(registro.contenido(), "");
}

TEST_F(AtenderPedido, ImprimeElTicketDecodificadoYLoRegistra) {
    EXPECT_EQ(atender(R"({"datos":"QQ==","id":7,"impresora":"Caja 1","tipo":"imprimir"})"),
              R"({"id":7,"ok":true,"trabajo":12})");
    // The largest 32-bit job number must come back unchanged.
    puerto.resultado = 4294967295u;
    EXPECT_EQ(atender(R"({"datos":"AAEC","id":8,"impresora":"Caja 1","tipo":"imprimir",)"
                      R"("titulo":"","vistaPrevia":"Total: 5"})"),
              R"({"id":8,"ok":true,"trabajo":4294967295})");
    EXPECT_EQ(atender(R"(["imprimir","Caja 1","/w==","Cuenta",null])"),
              R"({"id":null,"ok":true,"trabajo":4294967295})");

    using E = PuertoDePrueba::Encargo;
    // A request without a title reaches the port titled "Ticket", while an empty title stays
    // empty. The data arrive decoded, and a null or missing preview stays absent.
    EXPECT_EQ(puerto.encargos, (std::vector<E>{
                                   {"Caja 1", "A", "Ticket", std::nullopt},
                                   {"Caja 1", std::string("\0\1\2", 3), "", "Total: 5"},
                                   {"Caja 1", "\xff", "Cuenta", std::nullopt},
                               }));
    // Each successful print logs one INFO line with the job number, the printer and the decoded
    // size in bytes.
    EXPECT_EQ(registro.contenido(), std::string(RegistroDePrueba::PREFIJO) +
                                        "INFO Trabajo 12 a \"Caja 1\" (1 bytes)\n" +
                                        std::string(RegistroDePrueba::PREFIJO) +
                                        "INFO Trabajo 4294967295 a \"Caja 1\" (3 bytes)\n" +
                                        std::string(RegistroDePrueba::PREFIJO) +
                                        "INFO Trabajo 4294967295 a \"Caja 1\" (1 bytes)\n");
}

// Every bad ticket is answered before printing. Size is checked on the base64 text first, so
// 1,398,105 '!' characters count as too big rather than malformed. The decoder refuses missing or
// extra padding, characters outside the standard alphabet, padding mid-text, surrounding
// whitespace and an escaped newline after the padding. An empty ticket passes decoding and is
// refused as empty.
TEST_F(AtenderPedido, RechazaLosDatosSinImprimirNada) {
    constexpr std::string_view GRANDE =
        R"({"error":"DATOS_MUY_GRANDES","id":1,"mensaje":"El ticket pesa más de un mega",)"
        R"("ok":false})";
    constexpr std::string_view NO_BASE64 =
        R"({"error":"DATOS_INVALIDOS","id":1,"mensaje":"Los datos no vienen en base64",)"
        R"("ok":false})";
    constexpr std::string_view VACIO =
        R"({"error":"DATOS_INVALIDOS","id":1,"mensaje":"El ticket viene vacío","ok":false})";
    const std::vector<std::pair<std::string, std::string_view>> casos = {
        // The size is judged on the text, before anything else.
        {std::string(LARGO_MAXIMO_DE_DATOS + 1, '!'), GRANDE},
        {comun::codificar_base64(std::string(1'048'579, 'x')), GRANDE},
        {"QQ", NO_BASE64},
        {"QQ=", NO_BASE64},
        {"QR==", NO_BASE64},
        {"QQ==\\n", NO_BASE64},
        {"Q-==", NO_BASE64},
        {"Q_==", NO_BASE64},
        {"Q===", NO_BASE64},
        {"QQ==QQ==", NO_BASE64},
        {"QUJ=", NO_BASE64},
        {" QQ==", NO_BASE64},
        {"", VACIO},
    };
    for (const auto& [datos, respuesta] : casos) {
        EXPECT_EQ(imprimir(datos), respuesta) << datos.substr(0, 20);
    }
    EXPECT_TRUE(puerto.encargos.empty());
    EXPECT_EQ(registro.contenido(), "");
}

// Base64 of n bytes has 4 × ceil(n / 3) characters. 1,048,576, 1,048,577 and 1,048,578 bytes all
// need 349,526 groups, which is 1,398,104 characters, exactly LARGO_MAXIMO_DE_DATOS. So up to
// 1,048,578 bytes pass, two more than a mebibyte.
TEST_F(AtenderPedido, AceptaHastaUnMegaDeTicket) {
    for (std::size_t largo : {1'048'576u, 1'048'577u, 1'048'578u}) {
        std::string ticket(largo, '\x1b');
        auto datos = comun::codificar_base64(ticket);
        ASSERT_EQ(datos.size(), LARGO_MAXIMO_DE_DATOS);
        EXPECT_EQ(imprimir(datos), R"({"id":1,"ok":true,"trabajo":12})");
        ASSERT_FALSE(puerto.encargos.empty());
        // Compared with == inside EXPECT_TRUE so a failure does not print a whole mebibyte.
        EXPECT_TRUE(puerto.encargos.back().datos == ticket) << largo;
    }
    EXPECT_EQ(puerto.encargos.size(), 3u);
}

// A missing printer maps to IMPRESORA_NO_EXISTE and any other print failure to FALLO_IMPRESION. In
// both cases the port's message becomes the reply's mensaje and an ERROR log line.
TEST_F(AtenderPedido, UnFalloDeImpresionLlegaIgualALaPaginaYAlRegistro) {
    puerto.resultado = std::unexpected(NoExiste{"No existe la impresora \"Caja 9\""});
    EXPECT_EQ(atender(R"({"datos":"QQ==","id":2,"impresora":"Caja 9","tipo":"imprimir"})"),
              R"({"error":"IMPRESORA_NO_EXISTE","id":2,"mensaje":"No existe la impresora )"
              R"(\"Caja 9\"","ok":false})");
    puerto.resultado = std::unexpected(Fallo{"\"Caja 1\" no recibió el ticket: sin papel"});
    EXPECT_EQ(atender(R"({"datos":"QQ==","id":3,"impresora":"Caja 1","tipo":"imprimir"})"),
              R"({"error":"FALLO_IMPRESION","id":3,"mensaje":"\"Caja 1\" no recibió el )"
              R"(ticket: sin papel","ok":false})");
    EXPECT_EQ(registro.contenido(), std::string(RegistroDePrueba::PREFIJO) +
                                        "ERROR No existe la impresora \"Caja 9\"\n" +
                                        std::string(RegistroDePrueba::PREFIJO) +
                                        "ERROR \"Caja 1\" no recibió el ticket: sin papel\n");
}

// Connecting before preparar fails, and preparar creates a pending secret and answers with its
// SHA-256 in hex. A connect with a different api is refused and leaves the room unpaired, while
// the matching one stores its destination. quitar then deletes the room's file, so estado reports
// unpaired again.
TEST_F(AtenderPedido, EmparejaConLaSalaYInformaSuEstado) {
    const std::string conectar =
        R"({"accion":"conectar","ancho":48,"api":"https://tienda.example.org",)"
        R"("id":5,"impresora":"Caja 1","sala":"wss://tienda.example.org","tipo":"sala"})";
    EXPECT_EQ(atender(conectar),
              R"({"error":"FALLO_SALA","id":5,"mensaje":"Primero hay que preparar","ok":false})");

    auto preparado = atender(R"({"id":4,"tipo":"sala","accion":"preparar"})");
    auto secreto = sala.estado().secreto_pendiente;
    ASSERT_TRUE(secreto.has_value());
    EXPECT_EQ(preparado,
              R"({"huella":")" + comun::sha256_en_hex(*secreto) + R"(","id":4,"ok":true})");

    EXPECT_EQ(atender(R"({"accion":1,"ancho":48,"api":"https://otra.example.net","id":6,)"
                      R"("impresora":"Caja 1","sala":"wss://tienda.example.org","tipo":"sala"})"),
              R"({"error":"FALLO_SALA","id":6,"mensaje":"Destino no permitido: )"
              R"(https://otra.example.net","ok":false})");
    EXPECT_EQ(atender(R"({"id":6,"tipo":"sala","accion":"estado"})"),
              R"({"conectado":false,"emparejado":false,"id":6,"ok":true})");

    EXPECT_EQ(atender(conectar), R"({"id":5,"ok":true})");
    EXPECT_EQ(sala.estado().destino,
              (Destino{"https://tienda.example.org", "wss://tienda.example.org", "Caja 1", 48}));
    EXPECT_EQ(atender(R"({"id":6,"tipo":"sala","accion":"estado"})"),
              R"({"conectado":false,"emparejado":true,"id":6,"ok":true})");

    EXPECT_EQ(atender(R"({"id":7,"tipo":"sala","accion":"quitar"})"), R"({"id":7,"ok":true})");
    EXPECT_FALSE(std::filesystem::exists(sala.ruta()));
    EXPECT_EQ(atender(R"(["sala",3])"),
              R"({"conectado":false,"emparejado":false,"id":null,"ok":true})");
    EXPECT_EQ(registro.contenido(), "");
}

// estado reports emparejado only when both a token and a destination are held, and takes conectado
// straight from its flag. An exception thrown while the guard is held poisons the lock, yet estado
// still reads the state written before the throw.
TEST_F(AtenderPedido, ElEstadoPideCredencialYDestinoYSeLeeConElCandadoEnvenenado) {
    const std::string estado = R"({"id":1,"tipo":"sala","accion":"estado"})";
    {
        // Each scope releases the guard before the handler needs it.
        auto guardia = sala.sala->emparejamiento.bloquear();
        guardia->token = "t";
        guardia->conectado = true;
    }
    EXPECT_EQ(atender(estado), R"({"conectado":true,"emparejado":false,"id":1,"ok":true})");
    {
        auto guardia = sala.sala->emparejamiento.bloquear();
        guardia->token.reset();
        guardia->destino = pruebas::destino_de_prueba();
    }
    EXPECT_EQ(atender(estado), R"({"conectado":true,"emparejado":false,"id":1,"ok":true})");

    try {
        auto guardia = sala.sala->emparejamiento.bloquear();
        guardia->token = "t";
        guardia->conectado = false;
        // Thrown with the guard still alive, so its destructor runs during unwinding, which the
        // next assertion sees as a poisoned lock.
        throw std::runtime_error("falla con el candado tomado");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(sala.sala->emparejamiento.envenenado());
    EXPECT_EQ(atender(estado), R"({"conectado":false,"emparejado":true,"id":1,"ok":true})");
}

}  // namespace
}  // namespace impresora
