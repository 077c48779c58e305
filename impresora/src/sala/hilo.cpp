/*
 * Runs the relay connection loop. Each pass copies the pairing under its lock, checks that both
 * addresses may receive the credential, asks for a ticket and, with one, holds a session until it
 * ends. Each wait watches the pairing's generacion and ends early when it changes. Short attempts
 * in a row climb the reconexion table, and a long session starts it over.
 */
#include "impresora/src/sala/hilo.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "impresora/src/registro.hpp"
#include "impresora/src/sala/hosts.hpp"
#include "impresora/src/sala/sesion.hpp"

namespace impresora {

namespace {

// Holds copies, so the lock is not held across the ticket request or the session.
struct Instantanea {
    std::optional<std::string> token;
    std::optional<Destino> destino;
    std::uint64_t generacion = 0;
};

Instantanea tomar_instantanea(Sala& sala) {
    auto estado = sala.emparejamiento.bloquear();
    return {estado->token, estado->destino, estado->generacion};
}

bool alfanumerico(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// An error text as it may go to the log. The program never puts the credential or the ticket into
// one, but a library's text could echo what it was handed, and such an echo stands apart from the
// words around it: only those whole occurrences are hidden, so a short secret that happens to be
// part of a word leaves the word, and the line, as it was.
std::string sin_secretos(std::string texto, std::string_view token, std::string_view boleto) {
    for (std::string_view secreto : {token, boleto}) {
        // An empty secret would be found at every position, so it is skipped.
        if (secreto.empty()) {
            continue;
        }
        for (std::size_t en = texto.find(secreto); en != std::string::npos;) {
            const std::size_t fin = en + secreto.size();
            // An alphanumeric byte on either side means the match is part of a longer word: token
            // "abc" turns "bad abc." into "bad ***." but leaves "abcd" untouched.
            const bool suelto = (en == 0 || !alfanumerico(texto[en - 1])) &&
                                (fin == texto.size() || !alfanumerico(texto[fin]));
            if (suelto) {
                texto.replace(en, secreto.size(), "***");
                // The search resumes after the "***"; a rejected match resumes one byte on, so an
                // overlapping occurrence is still found.
                en = texto.find(secreto, en + 3);
            } else {
                en = texto.find(secreto, en + 1);
            }
        }
    }
    return texto;
}

}  // namespace

void esperar_cambio_de_generacion(Sala& sala, std::uint64_t vista, std::chrono::milliseconds limite,
                                  const TiemposDeSala& tiempos, const Tiempo& tiempo) {
    const auto inicio = tiempo.ahora();
    // A limit of zero or less returns before generacion is read; otherwise the check comes before
    // each sleep.
    while (tiempo.ahora() - inicio < limite) {
        if (sala.emparejamiento.bloquear()->generacion != vista) {
            return;
        }
        tiempo.dormir(tiempos.paso);
    }
}

HiloSala::HiloSala(std::shared_ptr<Sala> sala, std::shared_ptr<Impresion> impresion,
                   std::shared_ptr<Cambios> cambios, std::shared_ptr<RedDeSala> red,
                   TiemposDeSala tiempos, Tiempo tiempo)
    : sala_(std::move(sala)),
      impresion_(std::move(impresion)),
      cambios_(std::move(cambios)),
      red_(std::move(red)),
      tiempos_(tiempos),
      tiempo_(std::move(tiempo)) {}

void HiloSala::pasada() {
    const Instantanea instantanea = tomar_instantanea(*sala_);
    // Not paired yet: sleep sin_emparejar and look again on the next pass, leaving the retry count
    // as it was.
    if (!instantanea.token || !instantanea.destino) {
        tiempo_.dormir(tiempos_.sin_emparejar);
        return;
    }
    const std::string& token = *instantanea.token;
    const Destino& destino = *instantanea.destino;
    for (const std::string* direccion : {&destino.api, &destino.sala}) {
        // Both the API and relay addresses must pass before the token is sent anywhere; a failure
        // forgets the credential of the generation that was seen.
        if (!host_permitido(*direccion, sala_->hosts_extra)) {
            registrar_linea(NIVEL_ERROR, "Destino no permitido: " + *direccion +
                                             ". Hay que emparejar otra vez desde la caja");
            olvidar_credencial(*sala_, instantanea.generacion);
            return;
        }
    }
    ResultadoDeBoleto boleto = red_->pedir_boleto(token, destino.api, tiempos_);
    if (std::holds_alternative<CredencialRevocada>(boleto)) {
        registrar_linea(NIVEL_INFO, "La credencial de la sala ya no sirve");
        olvidar_credencial(*sala_, instantanea.generacion);
    } else if (std::holds_alternative<Prohibido>(boleto)) {
        // A forbidden reply pauses for pausa_por_prohibido, cut short by a pairing change, and
        // leaves the retry count as it was.
        esperar_cambio_de_generacion(*sala_, instantanea.generacion, tiempos_.pausa_por_prohibido,
                                     tiempos_, tiempo_);
    } else if (auto* sin_boleto = std::get_if<SinBoleto>(&boleto)) {
        // No ticket exists yet, so only the token is hidden from the reason.
        registrar_linea(NIVEL_INFO,
                        "Sin boleto de la sala: " + sin_secretos(sin_boleto->texto, token, ""));
        esperar_para_reintentar(instantanea.generacion);
    } else {
        conectar(token, destino, std::get<Boleto>(boleto).texto, instantanea.generacion);
    }
}

void HiloSala::conectar(const std::string& token, const Destino& destino, const std::string& boleto,
                        std::uint64_t generacion_vista) {
    const auto inicio = tiempo_.ahora();
    const EntornoDeSesion entorno{.sala = *sala_,
                                  .impresion = *impresion_,
                                  .cambios = *cambios_,
                                  .red = *red_,
                                  .tiempos = tiempos_,
                                  .tiempo = tiempo_};
    auto resultado = sesion_sala(entorno, destino, boleto, generacion_vista);
    sala_->emparejamiento.bloquear()->conectado = false;
    if (!resultado) {
        registrar_linea(NIVEL_INFO,
                        "Se corto la sala: " + sin_secretos(resultado.error(), token, boleto));
    }
    // Clamped at zero, so a clock that reads earlier than inicio yields no negative duration.
    const auto duracion = std::max(tiempo_.ahora() - inicio, std::chrono::steady_clock::duration{});
    // Only a session that outlasted conexion_larga resets the count, so the wait after it uses the
    // table's first entry; even a clean end waits before the next pass.
    if (duracion > tiempos_.conexion_larga) {
        intentos_seguidos_ = 0;
    }
    esperar_para_reintentar(generacion_vista);
}

void HiloSala::esperar_para_reintentar(std::uint64_t generacion_vista) {
    // Counts past the table's end reuse its last entry: with three entries, counts 0, 1, 2, 3, 4
    // pick entries 0, 1, 2, 2, 2.
    const std::size_t indice =
        std::min<std::uint64_t>(intentos_seguidos_, tiempos_.reconexion.size() - 1);
    intentos_seguidos_ += 1;
    esperar_cambio_de_generacion(*sala_, generacion_vista, tiempos_.reconexion[indice], tiempos_,
                                 tiempo_);
}

void hilo_sala(std::shared_ptr<Sala> sala, std::shared_ptr<Impresion> impresion,
               std::shared_ptr<Cambios> cambios, std::shared_ptr<RedDeSala> red,
               TiemposDeSala tiempos) {
    HiloSala hilo(std::move(sala), std::move(impresion), std::move(cambios), std::move(red),
                  tiempos);
    while (true) {
        hilo.pasada();
    }
}

}  // namespace impresora
