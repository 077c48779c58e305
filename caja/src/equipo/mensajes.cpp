/*
 * Answers the page's device-record requests by reading the "accion" member and dispatching to
 * read, forget, remember, reopen or mark-for-set-aside. Each answer is a JSON text that carries
 * the request's id. The origin of the point of sale's address selects the record. File failures
 * come back as FALLO_ARCHIVO with the system text, and malformed requests as PEDIDO_INVALIDO. The
 * reopen action, and marking once it succeeds, call aplicacion.reiniciar and still return a
 * success answer.
 */
#include "caja/src/equipo/mensajes.hpp"

#include <fmt/format.h>

#include "caja/src/equipo/almacen.hpp"
#include "comun/json/escritor.hpp"
#include "impresora/src/respuesta.hpp"

namespace caja::equipo {

namespace {

constexpr std::string_view PEDIDO_INVALIDO = "PEDIDO_INVALIDO";
constexpr std::string_view FALLO_ARCHIVO = "FALLO_ARCHIVO";

std::string responder_exito(nlohmann::json id) {
    return comun::json::escribir_json(impresora::respuesta_exitosa(std::move(id)));
}

std::string responder(nlohmann::json id, const std::expected<void, std::string>& resultado,
                      std::string_view fallo) {
    if (!resultado) {
        // The message joins the action's text and the system's, for example "No se pudo guardar el
        // equipo: " followed by the error.
        return responder_error(id, FALLO_ARCHIVO, fmt::format("{}: {}", fallo, resultado.error()));
    }
    return responder_exito(std::move(id));
}

nlohmann::json medida_a_json(const MedidaDeCarpeta& medida) {
    nlohmann::json carpeta = nlohmann::json::object();
    carpeta["archivos"] = medida.archivos;
    carpeta["bytes"] = medida.bytes;
    carpeta["existe"] = medida.existe;
    // null when no file had a usable modification time.
    carpeta["modificadaEn"] =
        medida.modificada_en ? nlohmann::json(*medida.modificada_en) : nlohmann::json(nullptr);
    return carpeta;
}

// Reads without taking bloquear_equipos. The folder is measured whether or not a record exists.
// noSePudoApartar is reported apart from the record and is false when there is none.
std::string leer(nlohmann::json id, const DatosEquipo& datos, const std::string& origen) {
    const Equipos equipos = leer_equipos(datos.carpeta_webview);
    const auto equipo = equipos.find(origen);
    const bool hay = equipo != equipos.end();
    nlohmann::json respuesta = impresora::respuesta_exitosa(std::move(id));
    respuesta["carpeta"] =
        medida_a_json(medir_indexeddb(carpeta_indexeddb(datos.carpeta_webview, datos.url_caja)));
    respuesta["equipo"] = hay ? equipo_a_json(equipo->second) : nlohmann::json(nullptr);
    respuesta["noSePudoApartar"] = hay && equipo->second.no_se_pudo_apartar;
    return comun::json::escribir_json(respuesta);
}

std::string recordar(nlohmann::json id, const nlohmann::json& pedido, const DatosEquipo& datos,
                     const std::string& origen) {
    std::optional<std::string_view> texto;
    // A missing or non-string equipoId leaves texto empty, which id_equipo_valido rejects.
    if (auto miembro = pedido.find("equipoId"); miembro != pedido.end() && miembro->is_string()) {
        texto = miembro->get_ref<const std::string&>();
    }
    std::optional<std::string> equipo_id = id_equipo_valido(texto);
    if (!equipo_id) {
        return responder_error(id, PEDIDO_INVALIDO, "El id del equipo no es un UUID valido");
    }
    return responder(std::move(id), recordar_equipo(datos.carpeta_webview, origen, *equipo_id),
                     "No se pudo guardar el equipo");
}

}  // namespace

std::string atender_equipo(const nlohmann::json& pedido, marco::Aplicacion& aplicacion,
                           const DatosEquipo& datos) {
    nlohmann::json id = impresora::id_del_pedido(pedido);
    const std::string origen = origen_de_url(datos.url_caja);
    const auto miembro = pedido.find("accion");
    // A missing or non-string accion becomes "" and falls through to the invalid-action answer.
    const std::string accion =
        miembro != pedido.end() && miembro->is_string() ? miembro->get<std::string>() : "";
    if (accion == "leer") {
        return leer(std::move(id), datos, origen);
    }
    if (accion == "olvidar") {
        return responder(std::move(id), olvidar_equipo(datos.carpeta_webview, origen),
                         "No se pudo olvidar el equipo");
    }
    if (accion == "reabrir") {
        aplicacion.reiniciar();
        return responder_exito(std::move(id));
    }
    if (accion == "recordar") {
        return recordar(std::move(id), pedido, datos, origen);
    }
    if (accion == "estrenar_de_nuevo") {
        auto marcado = marcar_para_apartar(datos.carpeta_webview, origen);
        // Restarts only when the mark was saved. A missing record gives FALLO_ARCHIVO whose
        // message ends with NO_HAY_EQUIPO's text.
        if (marcado) {
            aplicacion.reiniciar();
        }
        return responder(std::move(id), marcado, "No se pudo apartar el equipo");
    }
    return responder_error(id, PEDIDO_INVALIDO, "La accion de equipo no es valida");
}

std::string responder_error(const nlohmann::json& id, std::string_view codigo,
                            std::string_view mensaje) {
    return comun::json::escribir_json(impresora::respuesta_de_error(id, codigo, mensaje));
}

// Only id and recordadoEn are sent; the flags stay out of this object.
nlohmann::json equipo_a_json(const Equipo& equipo) {
    nlohmann::json objeto = nlohmann::json::object();
    objeto["id"] = equipo.id;
    objeto["recordadoEn"] = equipo.recordado_en;
    return objeto;
}

}  // namespace caja::equipo
