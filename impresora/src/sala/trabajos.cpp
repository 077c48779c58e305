/*
 * Turns relay messages into print jobs and back: leer_trabajo parses one incoming text into a
 * TrabajoListo, imprimir_trabajo_de_sala checks and prints its base64 payload through the
 * Impresion port, and mensaje_lista and mensaje_resultado build the JSON replies. The checks in
 * imprimir_trabajo_de_sala run cheapest first, so an oversized or malformed payload is refused
 * before the printer list is ever asked for.
 */
#include "impresora/src/sala/trabajos.hpp"

#include <fmt/format.h>

#include "comun/base64.hpp"
#include "comun/json/escritor.hpp"
#include "comun/json/lector.hpp"
#include "impresora/src/agente.hpp"
#include "impresora/src/registro.hpp"

namespace impresora {

namespace {

// The base64 form of exactly 1 MiB has 1,398,104 characters.
constexpr std::size_t LARGO_MAXIMO_DE_DATOS = 1'398'104;

// Returns a pointer into objeto rather than a copy, so it is valid only while the parsed value
// lives; a missing key and a non-string value both give null.
const std::string* cadena(const nlohmann::json& objeto, const char* nombre) {
    auto miembro = objeto.find(nombre);
    if (miembro == objeto.end() || !miembro->is_string()) {
        return nullptr;
    }
    return miembro->get_ptr<const std::string*>();
}

}  // namespace

std::optional<TrabajoListo> leer_trabajo(std::string_view texto) {
    auto valor = comun::json::leer_json(texto);
    if (!valor || !valor->is_object()) {
        return std::nullopt;
    }
    const std::string* tipo = cadena(*valor, "tipo");
    const std::string* id = cadena(*valor, "id");
    const std::string* de = cadena(*valor, "de");
    const std::string* datos = cadena(*valor, "datos");
    // Every required field is checked before any is copied:
    // {"tipo":"trabajo_listo","id":"7","de":"caja"} has no "datos" and yields none.
    if (!tipo || *tipo != "trabajo_listo" || !id || !de || !datos) {
        return std::nullopt;
    }
    const std::string* titulo = cadena(*valor, "titulo");
    return TrabajoListo{
        .id = *id, .de = *de, .datos = *datos, .titulo = titulo ? *titulo : std::string("Ticket")};
}

bool impresora_lista(Impresion& impresion, const Destino& destino) {
    auto lista = impresion.listar_impresoras();
    if (!lista) {
        // A failed listing leaves readiness unknown, so the job goes on and the print call's own
        // result decides.
        return true;
    }
    for (const Impresora& impresora : *lista) {
        if (impresora.nombre == destino.impresora &&
            (destino.enviarSiempre || impresora.estado == "lista")) {
            return true;
        }
    }
    return false;
}

std::string mensaje_lista(bool lista, std::uint16_t ancho) {
    return comun::json::escribir_json(
        {{"ancho", ancho}, {"lista", lista}, {"tipo", "lista"}, {"version", VERSION_DEL_AGENTE}});
}

std::string mensaje_resultado(bool impreso, const TrabajoListo& trabajo) {
    return comun::json::escribir_json({{"estado", impreso ? "impreso" : "fallo"},
                                       {"id", trabajo.id},
                                       {"para", trabajo.de},
                                       {"tipo", "resultado"}});
}

std::expected<void, std::string> imprimir_trabajo_de_sala(std::string_view datos,
                                                          std::string_view titulo,
                                                          const Destino& destino,
                                                          Impresion& impresion) {
    // The length is checked on the text before decoding, so an oversized payload is never decoded
    // into memory.
    if (datos.size() > LARGO_MAXIMO_DE_DATOS) {
        return std::unexpected(std::string("el ticket pesa mas de un mega"));
    }
    auto bytes = comun::decodificar_base64(datos);
    if (!bytes) {
        return std::unexpected(std::string("no viene en base64"));
    }
    // Valid base64 of nothing decodes to zero bytes, which is refused rather than sent as an empty
    // job.
    if (bytes->empty()) {
        return std::unexpected(std::string("viene vacio"));
    }
    if (!impresora_lista(impresion, destino)) {
        return std::unexpected(std::string("la impresora no esta lista"));
    }
    auto trabajo = impresion.imprimir(destino.impresora, *bytes, titulo, std::nullopt);
    if (!trabajo) {
        return std::unexpected(texto_del_fallo(trabajo.error()));
    }
    registrar_linea(NIVEL_INFO,
                    fmt::format("Trabajo {} de la sala ({} bytes)", *trabajo, bytes->size()));
    return {};
}

}  // namespace impresora
