/*
 * Builds the register's application constructor: it registers the single-instance guard, sets
 * start at login with no arguments, and installs the page's command handler and start-up, taking
 * ownership of despacho and piezas.
 */
#include "caja/src/programa.hpp"

#include "caja/src/contexto/identidad.hpp"
#include "caja/src/ventana_caja.hpp"

namespace caja {

marco::Constructor constructor_de_la_caja(std::shared_ptr<Despacho> despacho,
                                          PiezasDelArranque piezas) {
    marco::Constructor constructor;
    constructor.con(marco::InstanciaUnica{.al_segundo_arranque = al_segundo_arranque});
    constructor.con(marco::ArranqueAlIniciarSesion{
        .nombre = std::string(contexto::nombre_del_producto), .argumentos = {}});
    constructor.manejador_de_comandos = manejador_de_comandos(std::move(despacho));
    constructor.al_arrancar = crear_al_arrancar(std::move(piezas));
    return constructor;
}

}  // namespace caja
