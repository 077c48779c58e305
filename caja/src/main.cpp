/*
 * Starts the point of sale: it builds the print dispatcher and the application's constructor,
 * makes the context on its own thread from the embedded pages, then builds the GTK application
 * around both. If building fails, it reports a panic and exits with the panic code. Otherwise it
 * links the dispatcher to the application and runs the event loop.
 */
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "caja/src/contexto/arranque_del_contexto.hpp"
#include "caja/src/contexto_del_escritorio.hpp"
#include "caja/src/marco/gtk/aplicacion.hpp"
#include "caja/src/memoria.hpp"
#include "caja/src/programa.hpp"
#include "comun/panico.hpp"
#include "impresora/src/impresion_local.hpp"

int main() {
    using namespace caja;

    ajustar_memoria_para_tickets();
    // The dispatcher exists before the application because the constructor needs it; it only gets
    // the application later, through enlazar.
    auto despacho = std::make_shared<Despacho>(impresora::crear_impresion);
    marco::Constructor constructor = constructor_de_la_caja(despacho, piezas_del_sistema());

    auto contexto = std::make_shared<const contexto::Contexto>(
        contexto::crear_contexto_en_su_hilo(contexto::paginas_incrustadas()));

    auto aplicacion =
        marco::gtk::construir(std::move(constructor), contexto_del_escritorio(contexto));
    if (!aplicacion) {
        // No log exists yet: the default hook reports it on standard error.
        comun::ejecutar_protegido([&] {
            comun::panico(fmt::format("no se pudo abrir Vorbel Caja: {:?}", aplicacion.error()));
        });
        return comun::CODIGO_DE_PANICO;
    }
    despacho->enlazar(*aplicacion);
    (*aplicacion)->ejecutar();
    return EXIT_SUCCESS;
}
