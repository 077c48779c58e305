/*
 * Turns a parsed JSON request into a Pedido and accepts two wire shapes. One is an object whose
 * "tipo" member names the variant; the other is an array whose first element is the tag and whose
 * remaining elements are the fields by position. Each shape has its own readers (the object_t& and
 * Resto overloads). The templates leer_variante and leer_accion pick an overload by the content
 * they are handed, so one switch serves both shapes. Every reader returns a Lectura and stops at
 * the first fault, and text fields are moved out of the JSON, so reading consumes the value.
 */
#include "impresora/src/pedido.hpp"

#include <array>
#include <span>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "comun/json/conversion.hpp"
#include "comun/json/descripcion.hpp"
#include "impresora/src/destino_en_lectura.hpp"

namespace impresora {

namespace {

using nlohmann::json;
// A read result: the value, or the refusal text that becomes part of the reply's message.
template <class T>
using Lectura = std::expected<T, std::string>;
using std::unexpected;

// Order must match NOMBRES_DE_TIPO, because identificar_tipo_de_pedido casts the index of the
// matching name.
enum class TipoDePedido { hola, impresoras, imprimir, sala };
// Order must match NOMBRES_DE_ACCION, and it is also the wire index: 0 is preparar and 3 is
// estado.
enum class AccionDeSala { preparar, conectar, quitar, estado };
// otro covers every key that is no Imprimir field; such keys are skipped, not refused.
enum class CampoDeImprimir { impresora, datos, titulo, vista_previa, otro };

constexpr std::array<std::string_view, 4> NOMBRES_DE_TIPO = {"hola", "impresoras", "imprimir",
                                                             "sala"};
constexpr std::array<std::string_view, 4> NOMBRES_DE_ACCION = {"preparar", "conectar", "quitar",
                                                               "estado"};

// The expectation quoted when an Imprimir array ends before its second, last required, field.
constexpr std::string_view LISTA_DE_IMPRIMIR = "struct variant Pedido::Imprimir with 4 elements";

namespace cjson = comun::json;

// Both wrappers place describir's description of the offending value next to the expected shape in
// comun's error text.
std::string tipo_invalido(const json& valor, std::string_view esperado) {
    return cjson::tipo_invalido(cjson::describir(valor), esperado);
}

std::string valor_invalido(const json& valor, std::string_view esperado) {
    return cjson::valor_invalido(cjson::describir(valor), esperado);
}

// Quotes the four names as the alternatives of an unknown-variant error; both name tables hold
// exactly four.
std::string una_de(const std::array<std::string_view, 4>& nombres) {
    return cjson::una_de({nombres[0], nombres[1], nombres[2], nombres[3]});
}

// For example, 0 gives "0 elements in sequence", the expectation for an array that should end at
// its tag.
std::string elementos_en_secuencia(std::size_t cuantos) {
    return fmt::format("{} elements in sequence", cuantos);
}

// A variant's content: what the tags left of an array request. An object request keeps its
// members in place; the tags are no field of any variant, so reading passes over them.
using Resto = std::span<json>;

// Only a string tag is accepted, matched exactly and case-sensitively; unlike accion, the tag
// cannot be given as an index.
Lectura<TipoDePedido> identificar_tipo_de_pedido(const json& valor) {
    if (!valor.is_string()) {
        return unexpected(tipo_invalido(valor, cjson::esperado::IDENTIFICADOR_DE_VARIANTE));
    }
    const auto& texto = valor.get_ref<const std::string&>();
    for (std::size_t i = 0; i < NOMBRES_DE_TIPO.size(); ++i) {
        // For example, "imprimir" matches at i = 2 and becomes TipoDePedido::imprimir.
        if (texto == NOMBRES_DE_TIPO[i]) {
            return static_cast<TipoDePedido>(i);
        }
    }
    return unexpected(cjson::variante_desconocida(texto, una_de(NOMBRES_DE_TIPO)));
}

// Accepts either a name or a non-negative integer index; a negative number, a float or any other
// type is refused as a wrong type.
Lectura<AccionDeSala> identificar_accion_de_sala(const json& valor) {
    if (valor.is_string()) {
        const auto& texto = valor.get_ref<const std::string&>();
        for (std::size_t i = 0; i < NOMBRES_DE_ACCION.size(); ++i) {
            if (texto == NOMBRES_DE_ACCION[i]) {
                return static_cast<AccionDeSala>(i);
            }
        }
        return unexpected(cjson::variante_desconocida(texto, una_de(NOMBRES_DE_ACCION)));
    }
    // A signed integer's sign is checked first, so the unsigned read below never sees a negative
    // value.
    if (valor.is_number_unsigned() ||
        (valor.is_number_integer() && valor.get<std::int64_t>() >= 0)) {
        auto indice = valor.get<std::uint64_t>();
        // For example, 1 gives conectar, while 7 passes the sign check but fails 7 < 4.
        if (indice < NOMBRES_DE_ACCION.size()) {
            return static_cast<AccionDeSala>(indice);
        }
        // An out-of-range index is refused as a bad value of the right type, not as a wrong type.
        return unexpected(valor_invalido(valor, "variant index 0 <= i < 4"));
    }
    return unexpected(tipo_invalido(valor, cjson::esperado::IDENTIFICADOR_DE_VARIANTE));
}

// Keys are compared exactly; the wire key is "vistaPrevia", not the field's own spelling.
CampoDeImprimir identificar_campo_de_imprimir(std::string_view clave) {
    if (clave == "impresora") {
        return CampoDeImprimir::impresora;
    }
    if (clave == "datos") {
        return CampoDeImprimir::datos;
    }
    if (clave == "titulo") {
        return CampoDeImprimir::titulo;
    }
    if (clave == "vistaPrevia") {
        return CampoDeImprimir::vista_previa;
    }
    return CampoDeImprimir::otro;
}

// Text fields are moved out of the value: the request is ours and the ticket is large.

Lectura<std::string> leer_texto(json& valor) {
    // Any non-string value, null included, is refused here; null is handled only by the optional
    // reader.
    if (!valor.is_string()) {
        return unexpected(tipo_invalido(valor, cjson::esperado::TEXTO));
    }
    // After this the string inside the JSON is left moved-from, so each value must be read at most
    // once.
    return std::move(valor.get_ref<std::string&>());
}

Lectura<std::optional<std::string>> leer_texto_opcional(json& valor) {
    // Null counts as present but empty, so it ends the same as an absent member.
    if (valor.is_null()) {
        return std::nullopt;
    }
    return leer_texto(valor);
}

// Object form: members in key order, required fields counted after the last one.

// Reads one field's value into its slot; the first refusal ends the reading.
template <class T, class Regla>
Lectura<void> llenar(std::optional<T>& campo, json& valor, Regla regla) {
    // On refusal the slot is left as it was. Regla is any callable from json& to a Lectura whose
    // value fits T.
    auto leido = regla(valor);
    if (!leido) {
        return unexpected(std::move(leido.error()));
    }
    campo = std::move(*leido);
    return {};
}

// Walks the members in the map's key order and skips unknown keys, "tipo" among them. For example,
// {"datos":"x","impresora":5,"tipo":"imprimir"} fails on impresora's type before datos is even
// checked.
Lectura<Pedido::Imprimir> leer_imprimir(json::object_t& miembros) {
    std::optional<std::string> impresora, datos;
    // The outer optional records that the member appeared; the inner one records whether it held
    // text or null.
    std::optional<std::optional<std::string>> titulo, vista_previa;
    for (auto& [clave, valor] : miembros) {
        // A default Lectura<void> holds success, so a skipped key passes the check below.
        Lectura<void> campo;
        switch (identificar_campo_de_imprimir(clave)) {
            case CampoDeImprimir::impresora:
                campo = llenar(impresora, valor, leer_texto);
                break;
            case CampoDeImprimir::datos:
                campo = llenar(datos, valor, leer_texto);
                break;
            case CampoDeImprimir::titulo:
                campo = llenar(titulo, valor, leer_texto_opcional);
                break;
            case CampoDeImprimir::vista_previa:
                campo = llenar(vista_previa, valor, leer_texto_opcional);
                break;
            case CampoDeImprimir::otro:
                break;
        }
        if (!campo) {
            return unexpected(std::move(campo.error()));
        }
    }
    // Required fields are checked only after the walk, impresora first, so a request missing both
    // names impresora.
    if (!impresora) {
        return unexpected(cjson::campo_ausente("impresora"));
    }
    if (!datos) {
        return unexpected(cjson::campo_ausente("datos"));
    }
    // value_or flattens the two optional layers: absent and null both become nullopt.
    return Pedido::Imprimir{std::move(*impresora), std::move(*datos),
                            std::move(titulo).value_or(std::nullopt),
                            std::move(vista_previa).value_or(std::nullopt)};
}

// One field of a Destino, by the rule of its type.
template <class T>
Lectura<void> llenar_campo(std::optional<T>& campo, json& valor) {
    // Picks the reader at compile time from the slot's type. A string is read as text and uint16_t
    // through a_u16. Every other type goes through a_booleano.
    if constexpr (std::is_same_v<T, std::string>) {
        return llenar(campo, valor, leer_texto);
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        return llenar(campo, valor, cjson::a_u16);
    } else {
        return llenar(campo, valor, cjson::a_booleano);
    }
}

Lectura<Destino> completo(DestinoEnLectura&& campos) {
    // Refuses with the field that ausente names; otherwise tomar builds the Destino from the
    // gathered values.
    if (std::optional<std::string_view> falta = campos.ausente()) {
        return unexpected(cjson::campo_ausente(*falta));
    }
    return std::move(campos).tomar();
}

Lectura<Destino> leer_destino(json::object_t& miembros) {
    DestinoEnLectura campos;
    for (auto& [clave, valor] : miembros) {
        // Keys that por_nombre maps to no field are skipped, which is how the tags in the same
        // object pass.
        std::optional<DestinoEnLectura::Campo> campo = DestinoEnLectura::por_nombre(clave);
        if (!campo) {
            continue;
        }
        // llenar hands the lambda the slot of the chosen field, and llenar_campo picks the reader
        // by that slot's type.
        auto leido = campos.llenar(*campo, [&](auto& slot) { return llenar_campo(slot, valor); });
        if (!leido) {
            return unexpected(std::move(leido.error()));
        }
    }
    return completo(std::move(campos));
}

// Array form: fields by position. A list that stops before a required field is refused with
// the missing position; one that runs past the last field, with its whole length.

Lectura<Pedido::Imprimir> leer_imprimir(Resto resto) {
    std::optional<std::string> impresora, datos;
    std::optional<std::optional<std::string>> titulo, vista_previa;
    // Positions 0 and 1 (impresora, datos) are required.
    for (std::size_t i = 0; i < 2; ++i) {
        // For example, ["imprimir","Caja"] leaves one element in resto, so i = 1 fails and the
        // reply quotes length 1.
        if (resto.size() <= i) {
            return unexpected(cjson::longitud_invalida(i, LISTA_DE_IMPRIMIR));
        }
        auto campo = llenar(i == 0 ? impresora : datos, resto[i], leer_texto);
        if (!campo) {
            return unexpected(std::move(campo.error()));
        }
    }
    // Positions 2 and 3 are optional and stop at the array's end; null there counts as absent.
    for (std::size_t i = 2; i < 4 && i < resto.size(); ++i) {
        auto campo = llenar(i == 2 ? titulo : vista_previa, resto[i], leer_texto_opcional);
        if (!campo) {
            return unexpected(std::move(campo.error()));
        }
    }
    // Checked after the fields are read, so a bad field among the first four is reported before
    // the length. For example, six elements after the tag are refused with 6.
    if (resto.size() > 4) {
        return unexpected(cjson::longitud_invalida(resto.size(), elementos_en_secuencia(4)));
    }
    // Both required slots are filled here, because the first loop returns unless each read
    // succeeded.
    return Pedido::Imprimir{std::move(*impresora), std::move(*datos),
                            std::move(titulo).value_or(std::nullopt),
                            std::move(vista_previa).value_or(std::nullopt)};
}

Lectura<Destino> leer_destino(Resto resto) {
    DestinoEnLectura campos;
    // Reads positions in por_posicion order up to CAMPOS.
    for (std::size_t i = 0; i < DestinoEnLectura::CAMPOS; ++i) {
        if (resto.size() <= i) {
            // An array that ends before REQUERIDOS is refused with its length. An end at or past
            // REQUERIDOS just stops the loop, and completo then reports any field still missing.
            if (i < DestinoEnLectura::REQUERIDOS) {
                return unexpected(cjson::longitud_invalida(i, DestinoEnLectura::LISTA_ESPERADA));
            }
            break;
        }
        auto leido = campos.llenar(DestinoEnLectura::por_posicion(i),
                                   [&](auto& slot) { return llenar_campo(slot, resto[i]); });
        if (!leido) {
            return unexpected(std::move(leido.error()));
        }
    }
    // As with Imprimir, extra elements are reported only after every field read has passed.
    if (resto.size() > DestinoEnLectura::CAMPOS) {
        return unexpected(cjson::longitud_invalida(
            resto.size(), elementos_en_secuencia(DestinoEnLectura::CAMPOS)));
    }
    return completo(std::move(campos));
}

// A variant that carries nothing passes over any member, but an array must end at its tag.
Lectura<void> nada_mas(const json::object_t&) {
    return {};
}

// For example, ["sala","estado",1] leaves one element after the action and is refused with length
// 1.
Lectura<void> nada_mas(Resto resto) {
    if (!resto.empty()) {
        return unexpected(cjson::longitud_invalida(resto.size(), elementos_en_secuencia(0)));
    }
    return {};
}

// The variant `Variante`, once `lectura` (the check or the reading of its content) succeeded.
template <class Resultado, class Variante, class T>
Lectura<Resultado> como(Lectura<T> lectura) {
    // A failed check or reading passes its text through unchanged.
    if (!lectura) {
        return unexpected(std::move(lectura.error()));
    }
    // An empty variant is default-built; otherwise it is built from the read value.
    if constexpr (std::is_void_v<T>) {
        return Resultado{Variante{}};
    } else {
        return Resultado{Variante{std::move(*lectura)}};
    }
}

// Contenido is either the whole member map or the span after the action, and overload resolution
// of nada_mas and leer_destino follows it.
template <class Contenido>
Lectura<PedidoDeSala> leer_accion(AccionDeSala accion, Contenido&& contenido) {
    using P = PedidoDeSala;
    switch (accion) {
        case AccionDeSala::preparar:
            return como<P, P::Preparar>(nada_mas(contenido));
        case AccionDeSala::conectar:
            return como<P, P::Conectar>(leer_destino(contenido));
        case AccionDeSala::quitar:
            return como<P, P::Quitar>(nada_mas(contenido));
        case AccionDeSala::estado:
            return como<P, P::Estado>(nada_mas(contenido));
    }
    // Reached only for a value outside the four enumerators, which identificar_accion_de_sala
    // never produces.
    std::unreachable();
}

Lectura<PedidoDeSala> leer_de_sala(json::object_t& miembros) {
    // In object form the action shares its object with "tipo" and the Destino fields, so
    // leer_accion gets the whole map.
    auto miembro = miembros.find("accion");
    if (miembro == miembros.end()) {
        return unexpected(cjson::campo_ausente("accion"));
    }
    auto accion = identificar_accion_de_sala(miembro->second);
    if (!accion) {
        return unexpected(std::move(accion.error()));
    }
    return leer_accion(*accion, miembros);
}

// In array form the action follows the "sala" tag. For example, ["sala","conectar",…] arrives here
// as ["conectar",…], and subspan(1) passes on only the Destino fields.
Lectura<PedidoDeSala> leer_de_sala(Resto resto) {
    // An array that holds only "sala" is refused as a missing accion.
    if (resto.empty()) {
        return unexpected(cjson::campo_ausente("accion"));
    }
    auto accion = identificar_accion_de_sala(resto[0]);
    if (!accion) {
        return unexpected(std::move(accion.error()));
    }
    return leer_accion(*accion, resto.subspan(1));
}

// Same dispatch as leer_accion, one level up: the same switch serves the object map and the array
// remainder.
template <class Contenido>
Lectura<Pedido> leer_variante(TipoDePedido tipo, Contenido&& contenido) {
    switch (tipo) {
        case TipoDePedido::hola:
            return como<Pedido, Pedido::Hola>(nada_mas(contenido));
        case TipoDePedido::impresoras:
            return como<Pedido, Pedido::Impresoras>(nada_mas(contenido));
        case TipoDePedido::imprimir:
            return como<Pedido, Pedido::Imprimir>(leer_imprimir(contenido));
        case TipoDePedido::sala:
            return como<Pedido, Pedido::DeSala>(leer_de_sala(contenido));
    }
    // Only the four enumerators can reach the switch, since identificar_tipo_de_pedido casts
    // indices below 4.
    std::unreachable();
}

Lectura<Pedido> leer_objeto(json::object_t& miembros) {
    auto miembro = miembros.find("tipo");
    if (miembro == miembros.end()) {
        return unexpected(cjson::campo_ausente("tipo"));
    }
    auto tipo = identificar_tipo_de_pedido(miembro->second);
    if (!tipo) {
        return unexpected(std::move(tipo.error()));
    }
    return leer_variante(*tipo, miembros);
}

Lectura<Pedido> leer_lista(Resto lista) {
    // An empty array gets the same refusal as an object without "tipo".
    if (lista.empty()) {
        return unexpected(cjson::campo_ausente("tipo"));
    }
    auto tipo = identificar_tipo_de_pedido(lista[0]);
    if (!tipo) {
        return unexpected(std::move(tipo.error()));
    }
    return leer_variante(*tipo, lista.subspan(1));
}

}  // namespace

// The value is owned here, so the map or array reference handed down lives for the whole read and
// its strings may be moved out.
std::expected<Pedido, std::string> leer_pedido(json valor) {
    if (valor.is_object()) {
        return leer_objeto(valor.get_ref<json::object_t&>());
    }
    if (valor.is_array()) {
        return leer_lista(valor.get_ref<json::array_t&>());
    }
    // Scalars and null are neither shape and are refused at once.
    return unexpected(tipo_invalido(valor, "internally tagged enum Pedido"));
}

}  // namespace impresora
