#pragma once

// The register's one window, "caja": how it is built, what its handlers do, and how the rest of
// the program reaches it.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "caja/src/estados.hpp"
#include "caja/src/marco/aplicacion.hpp"
#include "comun/url/url.hpp"

namespace caja {

inline constexpr std::string_view ETIQUETA_CAJA = "caja";
inline constexpr std::string_view TITULO_CAJA = "Vorbel Caja";
inline constexpr marco::Tamano TAMANO_CAJA{1280, 800};
inline constexpr marco::Tamano TAMANO_MINIMO_CAJA{800, 600};

// The window "caja", or none when it does not exist. Any thread.
std::shared_ptr<marco::Ventana> ventana_caja(const marco::Aplicacion& aplicacion);

// Builds the window on the point of sale: maximized and shown, or hidden and not maximized when
// the register started hidden. The error is the layer's.
std::expected<void, std::string> crear_ventana_caja(marco::Aplicacion& aplicacion,
                                                    const comun::Url& url_caja, bool escondida);

// Brings the window back restored, maximized, shown and focused. Silent without a window.
void abrir_ventana(marco::Aplicacion& aplicacion);

struct EstadoVisible {
    bool escondida = false;
    bool minimizada = false;
    bool operator==(const EstadoVisible&) const = default;
};

// Whether the window is hidden and whether it is minimized; both false without a window or when
// a query fails. Waits for the main thread: never call it there.
EstadoVisible estado_ventana(const marco::Aplicacion& aplicacion);

// The page-load counter, registered at start-up before the window exists.
std::shared_ptr<CargasDeLaCaja> estado_cargas(const marco::Aplicacion& aplicacion);

// The window's handlers (main thread).
void al_cargar_pagina(marco::Aplicacion& aplicacion, marco::Ventana& ventana,
                      marco::EventoDeCarga evento);
void al_evento_de_ventana(marco::Aplicacion& aplicacion, marco::Ventana& ventana,
                          marco::EventoDeVentana& evento);

// A second start of the program: its arguments and folder are not used.
void al_segundo_arranque(marco::Aplicacion& aplicacion, std::vector<std::string> argumentos,
                         std::string carpeta);

}  // namespace caja
