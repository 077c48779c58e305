/*
 * Turns a ticket reply's status and body into one ResultadoDeBoleto; the body is parsed once, and
 * a member is used only when it is a string.
 */
#include "impresora/src/sala/boleto.hpp"

#include <string>

#include "comun/json/lector.hpp"

namespace impresora {

namespace {

nlohmann::json leer_o_nulo(std::string_view cuerpo) {
    auto valor = comun::json::leer_json(cuerpo);
    return valor ? std::move(*valor) : nlohmann::json(nullptr);
}

// The string value of one member of an object, or nullptr.
const std::string* cadena_del_miembro(const nlohmann::json& valor, const char* nombre) {
    if (!valor.is_object()) {
        return nullptr;
    }
    auto miembro = valor.find(nombre);
    if (miembro == valor.end() || !miembro->is_string()) {
        return nullptr;
    }
    // The pointer points into valor, so it is valid only while the caller's parsed value lives;
    // decidir_boleto copies the string before returning.
    return miembro->get_ptr<const std::string*>();
}

}  // namespace

ResultadoDeBoleto decidir_boleto(long estado, std::string_view cuerpo) {
    const nlohmann::json valor = leer_o_nulo(cuerpo);
    if (estado == 200) {
        if (const std::string* boleto = cadena_del_miembro(valor, "boleto")) {
            return Boleto{*boleto};
        }
        return SinBoleto{"Respuesta sin boleto"};
    }
    // A 401 with any other error, or with none, falls through to the generic case, giving "La API
    // contesto 401".
    if (estado == 401) {
        const std::string* error = cadena_del_miembro(valor, "error");
        if (error && *error == "agente.revocado") {
            return CredencialRevocada{};
        }
    }
    if (estado == 403) {
        return Prohibido{};
    }
    return SinBoleto{"La API contesto " + std::to_string(estado)};
}

}  // namespace impresora
