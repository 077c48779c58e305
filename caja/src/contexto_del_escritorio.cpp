/*
 * Adapts the application context to the desktop layer's context. It copies the identifier and the
 * default icon, and wraps permission checks and page lookup in closures that share ownership of
 * the context.
 */
#include "caja/src/contexto_del_escritorio.hpp"

namespace caja {

marco::Contexto contexto_del_escritorio(std::shared_ptr<const contexto::Contexto> contexto) {
    std::optional<marco::Icono> icono;
    if (const auto& imagen = contexto->icono_por_omision()) {
        icono = marco::Icono{.ancho = imagen->ancho, .alto = imagen->alto, .rgba = imagen->rgba};
    }
    return marco::Contexto{
        .identificador = std::string(contexto->configuracion().identificador),
        .permiso =
            [contexto](std::string_view comando, std::string_view etiqueta,
                       const marco::OrigenDeLlamada& origen) {
                // The caller counts as a document at origen.url only when the desktop layer
                // reports that the call did not come from the local page.
                contexto::Llamador llamador = contexto::PaginaLocal{};
                if (!origen.pagina_local) {
                    llamador = contexto::DocumentoEn{origen.url};
                }
                return contexto->permite_llamada(comando, etiqueta, llamador);
            },
        .pagina = [contexto](std::string_view ruta) { return contexto->pagina(ruta); },
        .icono = std::move(icono),
    };
}

}  // namespace caja
