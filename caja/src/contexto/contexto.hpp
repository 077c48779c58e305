#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "caja/src/contexto/identidad.hpp"
#include "caja/src/contexto/imagen.hpp"
#include "caja/src/contexto/paginas.hpp"
#include "caja/src/contexto/permisos.hpp"

namespace caja::contexto {

// Everything the desktop layer learns of the program: its identity and settings, the package
// information, the default window icon, who may call which command, and the program's own pages.
// Built once at start-up and never changed; safe to read from any thread.
class Contexto {
  public:
    Contexto(Configuracion configuracion, InformacionDelPaquete paquete,
             std::optional<Imagen> icono_por_omision, AutoridadDePermisos autoridad,
             AlmacenDePaginas paginas);

    const Configuracion& configuracion() const { return configuracion_; }
    const InformacionDelPaquete& paquete() const { return paquete_; }
    // None when it could not be made; windows and the tray then go without.
    const std::optional<Imagen>& icono_por_omision() const { return icono_por_omision_; }
    const AutoridadDePermisos& autoridad() const { return autoridad_; }
    const AlmacenDePaginas& paginas() const { return paginas_; }

    // May the page that llamador names, shown in the window with that label, call comando?
    bool permite_llamada(std::string_view comando, std::string_view etiqueta_de_ventana,
                         const Llamador& llamador) const {
        return autoridad_.permite(comando, etiqueta_de_ventana, llamador);
    }

    // The program's own page at ruta, expanded, or none.
    std::optional<std::string> pagina(std::string_view ruta) const { return paginas_.pagina(ruta); }

  private:
    Configuracion configuracion_;
    InformacionDelPaquete paquete_;
    std::optional<Imagen> icono_por_omision_;
    AutoridadDePermisos autoridad_;
    AlmacenDePaginas paginas_;
};

// Assembles the context around the given pages. Its other parts are fixed values: one that does
// not hold (the version text, an origin) is an internal fault and panics. A default window icon
// that cannot be made is simply left out.
Contexto crear_contexto(AlmacenDePaginas paginas);

}  // namespace caja::contexto
