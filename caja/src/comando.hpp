#pragma once

// The page command "mensaje": each call is answered on a thread of the blocking pool, so the
// main thread never waits for a message and messages never wait for one another.

#include <memory>
#include <mutex>
#include <string_view>

#include "caja/src/marco/aplicacion.hpp"
#include "caja/src/mensaje.hpp"
#include "caja/src/reserva_de_hilos.hpp"

namespace caja {

// The reply a call gets when its handler fails.
inline constexpr std::string_view RESPUESTA_DE_FALLO =
    R"({"error":"FALLO_WINDOWS","id":null,"mensaje":"No se pudo atender el mensaje","ok":false})";

// What the command handler needs: the pool, how a message's printer port is made, and the
// application, which exists only once it is built from the handler.
class Despacho {
  public:
    explicit Despacho(FabricaDeImpresion fabrica);

    void enlazar(const std::shared_ptr<marco::Aplicacion>& aplicacion);
    std::shared_ptr<marco::Aplicacion> aplicacion() const;
    ReservaDeHilos& reserva() { return reserva_; }
    const FabricaDeImpresion& fabrica() const { return fabrica_; }

  private:
    FabricaDeImpresion fabrica_;
    mutable std::mutex mutex_;
    std::weak_ptr<marco::Aplicacion> aplicacion_;
    ReservaDeHilos reserva_;
};

// Takes a "mensaje" call (true) and answers it from the pool; any other command is let go of
// unanswered (false), which the layer turns into a rejection.
bool despachar_comando(const std::shared_ptr<Despacho>& despacho, marco::Llamada llamada);

// The handler to register with the application builder.
marco::ManejadorDeComandos manejador_de_comandos(std::shared_ptr<Despacho> despacho);

// The call's job: reads "texto", gathers the shared states and the window, answers the call.
void mensaje(marco::Aplicacion& aplicacion, const marco::Llamada& llamada,
             const FabricaDeImpresion& fabrica);

}  // namespace caja
