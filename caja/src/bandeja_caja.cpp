/*
 * Sets up the register's tray icon and reacts to it. crear_bandeja_caja registers the icon, its
 * two menu items and both handlers with the application. The application then calls
 * al_menu_de_bandeja with the chosen item's id and al_clic_en_bandeja on clicks.
 * avisar_que_sigue_en_la_bandeja later finds the same icon again by ID_BANDEJA.
 */
#include "caja/src/bandeja_caja.hpp"

#include <fmt/format.h>

#include "caja/src/ventana_caja.hpp"
#include "impresora/src/registro.hpp"

namespace caja {

std::expected<void, std::string> crear_bandeja_caja(marco::Aplicacion& aplicacion) {
    auto bandeja = aplicacion.crear_bandeja(marco::ConfiguracionDeBandeja{
        .id = std::string(ID_BANDEJA),
        .tooltip = std::string(TOOLTIP_BANDEJA),
        .menu = {{.id = std::string(ELEMENTO_ABRIR), .texto = "Abrir Vorbel Caja"},
                 {.id = std::string(ELEMENTO_SALIR), .texto = "Salir"}},
        .icono_de_la_aplicacion = true,
        .al_elegir = al_menu_de_bandeja,
        .al_hacer_clic = al_clic_en_bandeja,
    });
    if (!bandeja) {
        return std::unexpected(bandeja.error());
    }
    return {};
}

// Any id other than the two menu items falls through and does nothing.
void al_menu_de_bandeja(marco::Aplicacion& aplicacion, const std::string& id) {
    if (id == ELEMENTO_SALIR) {
        impresora::registrar_linea(impresora::NIVEL_INFO, "Salida desde la bandeja");
        aplicacion.salir(0);
    } else if (id == ELEMENTO_ABRIR) {
        abrir_ventana(aplicacion);
    }
}

void al_clic_en_bandeja(marco::Aplicacion& aplicacion, marco::ClicEnBandeja) {
    // The layer passes on only a left click and a left double click; both open the window.
    abrir_ventana(aplicacion);
}

void avisar_que_sigue_en_la_bandeja(marco::Aplicacion& aplicacion) {
    // With no icon under ID_BANDEJA, as when creating it failed, there is nothing to change and
    // nothing is logged.
    auto bandeja = aplicacion.bandeja(ID_BANDEJA);
    if (!bandeja) {
        return;
    }
    // A failed tooltip change is only logged; the caller never learns of it.
    if (auto puesto = bandeja->poner_tooltip(std::string(TOOLTIP_EN_LA_BANDEJA)); !puesto) {
        impresora::registrar_linea(
            impresora::NIVEL_ERROR,
            fmt::format("No se pudo mostrar el aviso de bandeja: {}", puesto.error()));
    }
}

}  // namespace caja
