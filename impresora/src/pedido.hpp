#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "impresora/src/destino.hpp"

namespace impresora {

// A pairing action, tagged on the wire by "accion" (a name, or its index in this order).
struct PedidoDeSala {
    struct Preparar {
        bool operator==(const Preparar&) const = default;
    };
    struct Conectar {
        Destino destino;
        bool operator==(const Conectar&) const = default;
    };
    struct Quitar {
        bool operator==(const Quitar&) const = default;
    };
    struct Estado {
        bool operator==(const Estado&) const = default;
    };

    std::variant<Preparar, Conectar, Quitar, Estado> accion;
    bool operator==(const PedidoDeSala&) const = default;
};

// A request of the page to the agent, tagged on the wire by "tipo".
struct Pedido {
    struct Hola {
        bool operator==(const Hola&) const = default;
    };
    struct Impresoras {
        bool operator==(const Impresoras&) const = default;
    };
    struct Imprimir {
        std::string impresora;
        // The ticket in base64, exactly as sent: measuring and decoding it is the handler's job.
        std::string datos;
        std::optional<std::string> titulo;
        std::optional<std::string> vista_previa;
        bool operator==(const Imprimir&) const = default;
    };
    struct DeSala {
        PedidoDeSala pedido;
        bool operator==(const DeSala&) const = default;
    };

    std::variant<Hola, Impresoras, Imprimir, DeSala> tipo;
    bool operator==(const Pedido&) const = default;
};

// Reads a parsed request, given as an object or as an array, into a Pedido, or refuses it with
// the text of its first fault (members are visited in ascending key order). The value is taken
// over so that the ticket's text is moved, never copied.
std::expected<Pedido, std::string> leer_pedido(nlohmann::json valor);

}  // namespace impresora
