#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "caja/src/marco/puente.hpp"
#include "caja/src/marco/ventana.hpp"
#include "comun/candado.hpp"

namespace caja::marco::doble {

// What a window of the double shows: what a person would see of a real one.
struct EstadoDeVentana {
    std::string url;
    bool visible = false;
    bool maximizada = false;
    bool minimizada = false;
    bool decoraciones = true;
    bool enfocada = false;
    double zoom = 1.0;
    bool destruida = false;
};

// A window without a desktop, with the same threading and hooks as the real one. The simular_*
// calls stand for what the user or the page does; they run on the main thread (posted and waited
// for when called from another thread), as the real events do.
class VentanaDoble final : public Ventana {
  public:
    VentanaDoble(ConfiguracionDeVentana configuracion, std::shared_ptr<HiloPrincipal> hilo,
                 std::shared_ptr<const Contexto> contexto,
                 std::shared_ptr<const ManejadorDeComandos> manejador,
                 std::function<void(const std::string&)> al_destruirse);

    EstadoDeVentana estado() const;
    const ConfiguracionDeVentana& configuracion() const { return configuracion_; }

    // The close button: true when the listener prevented the close; otherwise the window is gone.
    bool simular_pedido_de_cierre();
    // A navigation of the document: the hook's answer; an allowed one becomes the window's
    // address and its load starts and finishes.
    bool simular_navegacion(const std::string& url);
    void simular_carga(EventoDeCarga evento, const std::string& url);
    DecisionDeVentanaNueva simular_ventana_nueva(const std::string& url);
    // A page call of the top-level document, through the bridge: its answer, when it comes.
    std::future<Respuesta> invocar(std::string comando, std::string argumentos,
                                   OrigenDeLlamada origen);

  protected:
    bool viva() const override;
    void aplicar(Solicitud solicitud) override;
    void aplicar_zoom(double factor) override;
    bool responder(Consulta consulta) override;

  private:
    void cerrar_si_no_se_previene();

    ConfiguracionDeVentana configuracion_;
    std::shared_ptr<const Contexto> contexto_;
    std::shared_ptr<const ManejadorDeComandos> manejador_;
    std::function<void(const std::string&)> al_destruirse_;
    mutable comun::Candado<EstadoDeVentana> estado_;
};

}  // namespace caja::marco::doble
