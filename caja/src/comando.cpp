#include "caja/src/comando.hpp"

#include <utility>

#include "caja/src/contexto/permisos.hpp"
#include "caja/src/ventana_caja.hpp"
#include "impresora/src/registro.hpp"

namespace caja {

namespace {

constexpr std::string_view ARGUMENTO_TEXTO = "texto";

void responder_fallo(const marco::Llamada& llamada, std::string_view causa,
                     std::shared_ptr<void> tras_llegar = nullptr) {
    impresora::registrar_linea(impresora::NIVEL_ERROR,
                               std::string("No se pudo atender un mensaje: ").append(causa));
    llamada.resolver(nlohmann::json(std::string(RESPUESTA_DE_FALLO)), std::move(tras_llegar));
}

std::optional<ContextoDelMensaje> reunir_contexto(marco::Aplicacion& aplicacion,
                                                  std::string texto) {
    auto sala = aplicacion.estado<impresora::Sala>();
    auto cambios = aplicacion.estado<impresora::Cambios>();
    auto actividad = aplicacion.estado<impresora::Actividad>();
    auto equipo = aplicacion.estado<DatosEquipo>();
    auto actualizacion = aplicacion.estado<DatosActualizacion>();
    if (!sala || !cambios || !actividad || !equipo || !actualizacion) {
        return std::nullopt;
    }
    return ContextoDelMensaje{
        .aplicacion = aplicacion.shared_from_this(),
        .ventana = ventana_caja(aplicacion),
        .texto = std::move(texto),
        .datos_equipo = *equipo,
        .datos_actualizacion = *actualizacion,
        .actividad = std::move(actividad),
        .sala = std::move(sala),
        .cambios = std::move(cambios),
    };
}

// Whether the call is a long poll of the printer list, which holds its thread for up to 25 s.
// Only small calls are looked at, on the main thread; a long poll is a few dozen bytes.
bool es_espera_de_cambios(const marco::Llamada& llamada) {
    constexpr std::size_t MAYOR_ESPERA = 4096;
    if (llamada.argumentos().size() > MAYOR_ESPERA) {
        return false;
    }
    auto texto = llamada.argumento_de_texto(ARGUMENTO_TEXTO);
    return texto && tipo_del_mensaje(*texto) == TIPO_ESPERAR_CAMBIOS;
}

}  // namespace

Despacho::Despacho(FabricaDeImpresion fabrica) : fabrica_(std::move(fabrica)) {}

void Despacho::enlazar(const std::shared_ptr<marco::Aplicacion>& aplicacion) {
    std::lock_guard bloqueo(mutex_);
    aplicacion_ = aplicacion;
}

std::shared_ptr<marco::Aplicacion> Despacho::aplicacion() const {
    std::lock_guard bloqueo(mutex_);
    return aplicacion_.lock();
}

void mensaje(marco::Aplicacion& aplicacion, const marco::Llamada& llamada,
             const FabricaDeImpresion& fabrica) {
    auto texto = llamada.argumento_de_texto(ARGUMENTO_TEXTO);
    if (!texto) {
        llamada.rechazar(std::move(texto.error()));
        return;
    }
    auto contexto = reunir_contexto(aplicacion, std::move(*texto));
    if (!contexto) {
        responder_fallo(llamada, "el registro aún no tiene los estados compartidos");
        return;
    }
    // A restart the message asks for ("reabrir") waits for its answer to reach the page.
    marco::ReinicioRetenido reinicio(aplicacion);
    std::string respuesta;
    bool sano = comun::ejecutar_protegido(
        [&] { respuesta = atender_mensaje(std::move(*contexto), fabrica); });
    std::shared_ptr<void> tras_llegar = reinicio.soltar();
    if (!sano) {
        responder_fallo(llamada, "el trabajo del mensaje terminó en pánico",
                        std::move(tras_llegar));
        return;
    }
    llamada.resolver(nlohmann::json(std::move(respuesta)), std::move(tras_llegar));
}

bool despachar_comando(const std::shared_ptr<Despacho>& despacho, marco::Llamada llamada) {
    if (llamada.comando() != contexto::comando_mensaje) {
        return false;
    }
    auto aplicacion = despacho->aplicacion();
    if (!aplicacion) {
        return false;
    }
    // A call the pool cannot take is let go of, and the layer rejects it: the page never waits
    // for an answer that cannot come. Long polls are kept from taking every thread, so that
    // however many the page holds, its other messages still start at once.
    const auto clase = es_espera_de_cambios(llamada) ? ReservaDeHilos::Clase::Espera
                                                     : ReservaDeHilos::Clase::Comun;
    (void)despacho->reserva().ejecutar(
        [fabrica = despacho->fabrica(), aplicacion = std::move(aplicacion),
         llamada = std::move(llamada)] { mensaje(*aplicacion, llamada, fabrica); },
        clase);
    return true;
}

marco::ManejadorDeComandos manejador_de_comandos(std::shared_ptr<Despacho> despacho) {
    return [despacho = std::move(despacho)](marco::Llamada llamada) {
        (void)despachar_comando(despacho, std::move(llamada));
    };
}

}  // namespace caja
