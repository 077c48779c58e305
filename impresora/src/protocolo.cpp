/*
 * Answers one page request. The text is parsed, its id is taken, the request is read into a
 * Pedido, and an Atencion visitor built with that id produces the reply for whichever variant
 * arrived. Atencion's overloads cover both the Pedido variants and the PedidoDeSala actions, so
 * the "sala" overload visits the nested action with the same object. The reply is then written
 * back as JSON text.
 */
#include "impresora/src/protocolo.hpp"

#include <optional>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "comun/base64.hpp"
#include "comun/json/escritor.hpp"
#include "comun/json/lector.hpp"
#include "impresora/src/agente.hpp"
#include "impresora/src/pedido.hpp"
#include "impresora/src/registro.hpp"
#include "impresora/src/respuesta.hpp"

namespace impresora {

namespace {

using nlohmann::json;

// The job title used when the request gives no title or sends null.
constexpr std::string_view TITULO_POR_OMISION = "Ticket";

// Answers one read request; the id is the request's, taken before it was read.
class Atencion {
  public:
    Atencion(json id, Impresion& impresion, Sala& sala)
        : id_(std::move(id)), impresion_(impresion), sala_(sala) {}

    // A fixed announcement of the agent; "actualizado" is always null here.
    Respuesta operator()(Pedido::Hola&&) {
        auto respuesta = exito();
        respuesta["actualizado"] = nullptr;
        respuesta["agente"] = NOMBRE_DEL_AGENTE;
        respuesta["capacidades"] = json::array({"sala", "avisos"});
        respuesta["protocolo"] = 1;
        respuesta["protocoloMinimo"] = 1;
        respuesta["version"] = VERSION_DEL_AGENTE;
        return respuesta;
    }

    Respuesta operator()(Pedido::Impresoras&&) {
        auto lista = impresion_.listar_impresoras();
        if (!lista) {
            // A listing failure is passed through with the system's text under FALLO_WINDOWS.
            return fallo("FALLO_WINDOWS", lista.error());
        }
        auto impresoras = json::array();
        for (auto& impresora : *lista) {
            impresoras.push_back(objeto_de_impresora(std::move(impresora)));
        }
        auto respuesta = exito();
        respuesta["impresoras"] = std::move(impresoras);
        return respuesta;
    }

    Respuesta operator()(Pedido::Imprimir&& pedido) {
        // Measured before decoding, so an oversized ticket costs nothing more.
        if (pedido.datos.size() > LARGO_MAXIMO_DE_DATOS) {
            return fallo("DATOS_MUY_GRANDES", "El ticket pesa más de un mega");
        }
        auto ticket = comun::decodificar_base64(pedido.datos);
        // Swapping with an empty string frees the base64 text now, not when the request is
        // destroyed, so only the decoded ticket stays in memory while printing.
        std::string().swap(pedido.datos);
        if (!ticket) {
            return fallo("DATOS_INVALIDOS", "Los datos no vienen en base64");
        }
        // Decoding can succeed with no bytes, and an empty ticket is refused rather than sent as
        // an empty job.
        if (ticket->empty()) {
            return fallo("DATOS_INVALIDOS", "El ticket viene vacío");
        }
        return imprimir(pedido, std::move(*ticket));
    }

    Respuesta operator()(Pedido::DeSala&& pedido) {
        // Visits the nested action with this same object, so the id is still unused when the
        // action's overload answers.
        return std::visit(*this, std::move(pedido.pedido.accion));
    }

    Respuesta operator()(PedidoDeSala::Preparar&&) {
        auto huella = preparar_sala(sala_);
        if (!huella) {
            return fallo("FALLO_SALA", huella.error());
        }
        auto respuesta = exito();
        respuesta["huella"] = std::move(*huella);
        return respuesta;
    }

    Respuesta operator()(PedidoDeSala::Conectar&& pedido) {
        return hecho_o_fallo(conectar_sala(sala_, std::move(pedido.destino)));
    }

    Respuesta operator()(PedidoDeSala::Quitar&&) { return hecho_o_fallo(quitar_sala(sala_)); }

    Respuesta operator()(PedidoDeSala::Estado&&) {
        bool emparejado = false;
        bool conectado = false;
        {
            // A poisoned lock still holds the latest values: reading them is safe.
            auto estado = sala_.emparejamiento.bloquear();
            // Paired needs both a stored token and a destination. Both values are read under one
            // lock, so they describe the same moment.
            emparejado = estado->token.has_value() && estado->destino.has_value();
            conectado = estado->conectado;
        }
        auto respuesta = exito();
        respuesta["conectado"] = conectado;
        respuesta["emparejado"] = emparejado;
        return respuesta;
    }

  private:
    // Moves id_ into the reply, so each Atencion must build exactly one reply, through exito or
    // fallo.
    Respuesta exito() { return respuesta_exitosa(std::move(id_)); }

    Respuesta fallo(std::string_view codigo, std::string_view mensaje) {
        return respuesta_de_error(std::move(id_), codigo, mensaje);
    }

    Respuesta hecho_o_fallo(const std::expected<void, std::string>& resultado) {
        return resultado ? exito() : fallo("FALLO_SALA", resultado.error());
    }

    Respuesta imprimir(const Pedido::Imprimir& pedido, std::string ticket) {
        // The views point into the request and the ticket, which both live until imprimir returns.
        std::string_view titulo = pedido.titulo ? *pedido.titulo : TITULO_POR_OMISION;
        std::optional<std::string_view> vista_previa;
        if (pedido.vista_previa) {
            vista_previa = *pedido.vista_previa;
        }
        auto trabajo = impresion_.imprimir(pedido.impresora, ticket, titulo, vista_previa);
        // The size is taken before the ticket is released, for the log line.
        const auto bytes = ticket.size();
        std::string().swap(ticket);

        if (!trabajo) {
            const auto& texto = texto_del_fallo(trabajo.error());
            registrar_linea(NIVEL_ERROR, texto);
            // Only NoExiste becomes IMPRESORA_NO_EXISTE; any other failure is FALLO_IMPRESION.
            bool no_existe = std::holds_alternative<NoExiste>(trabajo.error());
            return fallo(no_existe ? "IMPRESORA_NO_EXISTE" : "FALLO_IMPRESION", texto);
        }
        registrar_linea(NIVEL_INFO, fmt::format("Trabajo {} a \"{}\" ({} bytes)", *trabajo,
                                                pedido.impresora, bytes));
        auto respuesta = exito();
        respuesta["trabajo"] = *trabajo;
        return respuesta;
    }

    // Takes the printer by value so its strings can be moved into the JSON object.
    static json objeto_de_impresora(Impresora impresora) {
        return {
            {"driver", std::move(impresora.driver)}, {"estado", std::move(impresora.estado)},
            {"nombre", std::move(impresora.nombre)}, {"predeterminada", impresora.predeterminada},
            {"puerto", std::move(impresora.puerto)}, {"simulada", impresora.simulada}};
    }

    json id_;
    Impresion& impresion_;
    Sala& sala_;
};

Respuesta responder(std::string_view texto, Impresion& impresion, Sala& sala) {
    auto valor = comun::json::leer_json(texto);
    if (!valor) {
        // Text that does not parse has no id to echo, so the reply's id is null.
        return respuesta_de_error(nullptr, "JSON_INVALIDO", "El mensaje no es JSON");
    }
    // Taken before reading, so that a request that does not read still echoes its id.
    auto id = id_del_pedido(*valor);
    auto pedido = leer_pedido(std::move(*valor));
    if (!pedido) {
        return respuesta_de_error(std::move(id), "PEDIDO_INVALIDO",
                                  fmt::format("No se entendió el pedido: {}", pedido.error()));
    }
    // The Atencion is a temporary that answers this one request only, so nothing is kept between
    // calls.
    return std::visit(Atencion(std::move(id), impresion, sala), std::move(pedido->tipo));
}

}  // namespace

std::string atender_pedido(std::string_view texto, Impresion& impresion, Sala& sala) {
    // Every outcome, failure included, is a Respuesta, so this always returns reply text.
    return comun::json::escribir_json(responder(texto, impresion, sala));
}

}  // namespace impresora
