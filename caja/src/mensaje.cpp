/*
 * Routes each message from the page. A cheap scan of the JSON text finds its top-level tipo. The
 * shell answers its own types (equipo, actualizacion, ventana when a window is present, hola and
 * the wait for changes) after a full parse. Everything else goes to impresora::atender_pedido with
 * a print job made by the factory, including a shell type whose full parse fails.
 */
#include "caja/src/mensaje.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "caja/src/actualizacion.hpp"
#include "caja/src/contexto/identidad.hpp"
#include "caja/src/equipo/mensajes.hpp"
#include "caja/src/operaciones_de_ventana.hpp"
#include "caja/src/ventana_caja.hpp"
#include "comun/json/escritor.hpp"
#include "comun/json/lector.hpp"
#include "comun/json/lector_continuo.hpp"
#include "impresora/src/impresion_local.hpp"
#include "impresora/src/protocolo.hpp"
#include "impresora/src/registro.hpp"

namespace caja {

namespace {

using nlohmann::json;

constexpr std::string_view TIPO_EQUIPO = "equipo";
constexpr std::string_view TIPO_ACTUALIZACION = "actualizacion";
constexpr std::string_view TIPO_VENTANA = "ventana";
constexpr std::string_view TIPO_HOLA = "hola";

constexpr double ZOOM_MINIMO = 0.5;
constexpr double ZOOM_MAXIMO = 1.5;

// A missing id answers as null, so an invalid request still gets an id field.
json id_del_pedido(const json& pedido) {
    auto id = pedido.find("id");
    return id == pedido.end() ? json(nullptr) : *id;
}

// The error text reaches the log only; the page gets the fixed code FALLO_WINDOWS and a fixed
// message.
std::string respuesta_de_ventana_fallida(const json& id, const std::string& error) {
    impresora::registrar_linea(impresora::NIVEL_ERROR,
                               fmt::format("No se pudo cambiar la ventana: {}", error));
    return comun::json::escribir_json(json{{"error", "FALLO_WINDOWS"},
                                           {"id", id},
                                           {"mensaje", "No se pudo cambiar la ventana"},
                                           {"ok", false}});
}

// Does the action; a number when it was a zoom (the factor applied), nothing for the others.
// nullopt inside the expected means the request was malformed.
struct Accion {
    // invalida marks a malformed request, answered PEDIDO_INVALIDO; a window failure travels
    // instead as the expected's error.
    bool invalida = false;
    std::optional<double> zoom;
};

std::expected<Accion, std::string> hacer_accion(const std::string& accion, const json& pedido,
                                                ContextoDelMensaje& contexto) {
    marco::Ventana& ventana = *contexto.ventana;
    if (accion == "zoom") {
        auto factor = pedido.find("factor");
        // The factor must be a finite number. It is then clamped to [0.5, 1.5], so 2 becomes 1.5
        // and 0.1 becomes 0.5. The clamped value is what gets applied and reported.
        if (factor == pedido.end() || !factor->is_number() ||
            !std::isfinite(factor->get<double>())) {
            return Accion{.invalida = true};
        }
        double aplicado = std::min(ZOOM_MAXIMO, std::max(ZOOM_MINIMO, factor->get<double>()));
        if (auto puesto = poner_zoom(ventana, aplicado); !puesto) {
            return std::unexpected(puesto.error());
        }
        return Accion{.zoom = aplicado};
    }
    if (accion == "barra") {
        auto propia = pedido.find("propia");
        auto carga = pedido.find("carga");
        // carga must be an unsigned integer: a negative or fractional number makes the request
        // malformed. propia is passed to pedir_barra negated.
        if (propia == pedido.end() || !propia->is_boolean() || carga == pedido.end() ||
            !carga->is_number_unsigned()) {
            return Accion{.invalida = true};
        }
        auto pedida = pedir_barra(*contexto.aplicacion, contexto.ventana, !propia->get<bool>(),
                                  carga->get<std::uint64_t>());
        if (!pedida) {
            return std::unexpected(pedida.error());
        }
        return Accion{};
    }
    std::expected<void, std::string> hecha;
    if (accion == "cerrar") {
        hecha = cerrar_ventana(ventana);
    } else if (accion == "estado") {
        // estado changes nothing; it only gets the common answer with maximizada and carga.
        hecha = {};
    } else if (accion == "minimizar") {
        hecha = minimizar(ventana);
    } else if (accion == "maximizar_o_restaurar") {
        // Reads the current state and flips it: a maximized window is restored, any other is
        // maximized.
        auto maximizada = esta_maximizada(ventana);
        if (!maximizada) {
            return std::unexpected(maximizada.error());
        }
        hecha = *maximizada ? restaurar(ventana) : maximizar(ventana);
    } else {
        // An unknown action name is a malformed request, not a window failure.
        return Accion{.invalida = true};
    }
    if (!hecha) {
        return std::unexpected(hecha.error());
    }
    return Accion{};
}

std::string atender_ventana(const json& pedido, ContextoDelMensaje& contexto) {
    json id = id_del_pedido(pedido);
    auto accion = pedido.find("accion");
    if (accion == pedido.end() || !accion->is_string()) {
        return responder_pedido_invalido(id);
    }
    auto hecha = hacer_accion(accion->get<std::string>(), pedido, contexto);
    if (!hecha) {
        return respuesta_de_ventana_fallida(id, hecha.error());
    }
    if (hecha->invalida) {
        return responder_pedido_invalido(id);
    }
    // Every successful action answers the maximized state read after it, not only
    // maximizar_o_restaurar.
    auto maximizada = esta_maximizada(*contexto.ventana);
    if (!maximizada) {
        return respuesta_de_ventana_fallida(id, maximizada.error());
    }
    auto cargas = estado_cargas(*contexto.aplicacion);
    // With no loads state registered, the count is reported as 0.
    json respuesta{{"carga", cargas ? cargas->contador.load() : std::uint64_t{0}},
                   {"id", std::move(id)},
                   {"maximizada", *maximizada},
                   {"ok", true}};
    // The zoom field appears only when the action was a zoom.
    if (hecha->zoom) {
        campo_zoom(respuesta) = *hecha->zoom;
    }
    return comun::json::escribir_json(respuesta);
}

// Apart from the id, every field of the greeting is fixed; actualizado is always null here.
std::string responder_hola(const json& pedido) {
    return comun::json::escribir_json(json{
        {"actualizado", nullptr},
        {"agente", contexto::nombre_del_paquete},
        {"capacidades", json::array({"sala", "avisos", "ventana", "zoom", "equipo", "actualizar"})},
        {"id", id_del_pedido(pedido)},
        {"ok", true},
        {"protocolo", 1u},
        {"protocoloMinimo", 1u},
        {"version", contexto::texto_de_version},
    });
}

// The shell's own answer to a message of its types, or none when the message is not one of them
// and goes to the agent.
std::optional<std::string> atender_tipo_propio(const std::string& tipo, const json& pedido,
                                               ContextoDelMensaje& contexto) {
    if (tipo == TIPO_EQUIPO) {
        return equipo::atender_equipo(pedido, *contexto.aplicacion, contexto.datos_equipo);
    }
    if (tipo == TIPO_ACTUALIZACION) {
        return atender_actualizacion(pedido, *contexto.aplicacion, contexto.datos_actualizacion);
    }
    // Without a window, a ventana message falls through to nullopt and so goes to the print side.
    if (tipo == TIPO_VENTANA && contexto.ventana) {
        return atender_ventana(pedido, contexto);
    }
    if (tipo == TIPO_HOLA) {
        return responder_hola(pedido);
    }
    if (tipo == TIPO_ESPERAR_CAMBIOS) {
        return atender_esperar_cambios(pedido, *contexto.cambios);
    }
    return std::nullopt;
}

// Must name the same types as atender_tipo_propio: it decides whether the message is parsed whole
// at all.
bool es_tipo_propio(std::string_view tipo) {
    return tipo == TIPO_EQUIPO || tipo == TIPO_ACTUALIZACION || tipo == TIPO_VENTANA ||
           tipo == TIPO_HOLA || tipo == TIPO_ESPERAR_CAMBIOS;
}

}  // namespace

// Streams over the text without building a tree. Only an object passes, every member other than
// tipo is skipped, and the last tipo wins, while a non-string tipo clears it:
// {"tipo":"hola","tipo":3} gives none. Any syntax error, an unclosed object or an unfinished
// reader gives none.
std::optional<std::string> tipo_del_mensaje(std::string_view texto) {
    comun::json::LectorContinuo lector(texto);
    if (lector.mirar() != '{' || !lector.entrar()) {
        return std::nullopt;
    }
    lector.tomar();
    std::optional<std::string> tipo;
    bool primero = true;
    for (;;) {
        auto nombre = lector.siguiente_nombre(primero);
        if (!nombre) {
            return std::nullopt;
        }
        // The outer empty means a syntax error; the inner empty means the object has closed.
        if (!*nombre) {
            break;
        }
        if (**nombre != "tipo") {
            if (!lector.saltar_valor()) {
                return std::nullopt;
            }
            continue;
        }
        if (!lector.leer_dos_puntos()) {
            return std::nullopt;
        }
        if (lector.mirar() == '"') {
            // The opening quote is taken before leer_cadena reads the rest of the string.
            lector.tomar();
            auto texto_del_tipo = lector.leer_cadena();
            if (!texto_del_tipo) {
                return std::nullopt;
            }
            tipo = std::move(*texto_del_tipo);
        } else {
            if (!lector.saltar_solo_valor()) {
                return std::nullopt;
            }
            tipo.reset();
        }
    }
    if (!lector.cerrar_objeto() || !lector.terminar()) {
        return std::nullopt;
    }
    return tipo;
}

std::string atender_mensaje(ContextoDelMensaje contexto) {
    return atender_mensaje(std::move(contexto), impresora::crear_impresion);
}

std::string atender_mensaje(ContextoDelMensaje contexto, const FabricaDeImpresion& fabrica) {
    // The scan tells cheaply whether the shell might answer; only then is the (small) message
    // read whole, which also settles what the scan does not check (UTF-8, nesting depth).
    if (auto tipo = tipo_del_mensaje(contexto.texto); tipo && es_tipo_propio(*tipo)) {
        if (auto pedido = comun::json::leer_json(contexto.texto); pedido) {
            if (auto respuesta = atender_tipo_propio(*tipo, *pedido, contexto)) {
                return std::move(*respuesta);
            }
        }
    }
    // Each message that reaches here gets a new print job from the factory, and that job's answer
    // is the message's answer.
    auto impresion = fabrica(contexto.actividad);
    return impresora::atender_pedido(contexto.texto, *impresion, *contexto.sala);
}

std::string responder_pedido_invalido(const nlohmann::json& id) {
    return comun::json::escribir_json(
        json{{"error", "PEDIDO_INVALIDO"}, {"id", id}, {"ok", false}});
}

// Gives the zoom slot, making a null answer an object first; an existing zoom is overwritten, and
// on any other non-object value nlohmann's operator[] throws.
nlohmann::json& campo_zoom(nlohmann::json& respuesta) {
    if (respuesta.is_null()) {
        respuesta = json::object();
    }
    return respuesta["zoom"];
}

// Long poll. A null visto answers the current count at once. A number waits while the counter
// still equals it, until ESPERA_MAXIMA_DE_CAMBIOS has passed, then answers the count last read,
// changed or not.
std::string atender_esperar_cambios(const nlohmann::json& pedido, const impresora::Cambios& cambios,
                                    const RelojDeEspera& reloj) {
    json id = id_del_pedido(pedido);
    auto visto = pedido.find("visto");
    // visto must be present and either null or an unsigned integer; a missing one, or one of any
    // other kind, is PEDIDO_INVALIDO.
    if (visto == pedido.end() || !(visto->is_null() || visto->is_number_unsigned())) {
        return responder_pedido_invalido(id);
    }
    std::optional<std::uint64_t> conocido;
    if (!visto->is_null()) {
        conocido = visto->get<std::uint64_t>();
    }
    const auto inicio = reloj.ahora();
    std::uint64_t cuenta = 0;
    for (;;) {
        cuenta = cambios.contador.load();
        if (!conocido || cuenta != *conocido) {
            break;
        }
        auto transcurrido = reloj.ahora() - inicio;
        if (transcurrido >= ESPERA_MAXIMA_DE_CAMBIOS) {
            break;
        }
        // Sleeps the smaller of the time left and one step, so the last sleep ends at the limit
        // rather than past it: with 3 units left and a step of 5 it sleeps 3.
        reloj.dormir(std::min<std::chrono::steady_clock::duration>(
            ESPERA_MAXIMA_DE_CAMBIOS - transcurrido, PASO_DE_ESPERA_DE_CAMBIOS));
    }
    return comun::json::escribir_json(
        json{{"cambios", cuenta}, {"id", std::move(id)}, {"ok", true}});
}

}  // namespace caja
