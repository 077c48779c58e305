#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "caja/src/contexto/version.hpp"

namespace caja::contexto {

// The program's identity and its settings for the desktop layer. All of it is compiled in: none
// of it is read from a file at run time.
inline constexpr std::string_view nombre_del_producto = "Vorbel Caja";
// Names the per-user data folder and the single-instance guard; changing it orphans both.
inline constexpr std::string_view identificador_de_la_aplicacion = "app.vorbel.caja";
inline constexpr std::string_view identificador_de_la_capacidad = "caja-remota";
// The project's version, from the build (CMakeLists.txt).
inline constexpr std::string_view texto_de_version = VORBEL_VERSION;
inline constexpr std::string_view descripcion_del_paquete =
    "La caja de vorbel-pos como programa de Windows, con la impresora adentro";
inline constexpr std::string_view nombre_del_paquete = "vorbel-caja";

struct Configuracion {
    std::string_view nombre_del_producto;
    std::string_view identificador;
    // The only capability that may take effect.
    std::array<std::string_view, 1> capacidades;
    // The folder of the program's own pages and the icon files of the build, relative to caja/.
    std::string_view carpeta_de_paginas;
    std::array<std::string_view, 4> iconos;
};

inline constexpr Configuracion configuracion_compilada{
    .nombre_del_producto = nombre_del_producto,
    .identificador = identificador_de_la_aplicacion,
    .capacidades = {identificador_de_la_capacidad},
    .carpeta_de_paginas = "pagina",
    .iconos = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"},
};

struct InformacionDelPaquete {
    std::string nombre;
    VersionSemantica version;
    std::string autores;
    std::string descripcion;
    std::string nombre_del_paquete;
};

// The package information, its version read from texto_de_version. Fails only if that text does
// not follow the version grammar.
std::expected<InformacionDelPaquete, std::string> informacion_del_paquete();

}  // namespace caja::contexto
