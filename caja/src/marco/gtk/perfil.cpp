#include "caja/src/marco/gtk/perfil.hpp"

#include <fmt/format.h>

#include "caja/src/marco/arranque.hpp"
#include "caja/src/marco/cerrojo.hpp"
#include "caja/src/marco/gtk/extension_web.hpp"
#include "caja/src/marco/gtk/pagina_local.hpp"
#include "comun/carpetas.hpp"
#include "comun/rutas.hpp"
#include "impresora/src/registro.hpp"

namespace caja::marco::gtk {

namespace {

// A folder with contents at the lock file's place is kept, moved aside, and the log says where
// it went (or why it could not go, before the lock's own failure).
void dejar_sitio_al_cerrojo(const std::filesystem::path& ruta) {
    auto apartada = quitar_si_no_es_archivo(ruta);
    if (!apartada) {
        impresora::registrar_linea(
            impresora::NIVEL_ERROR,
            fmt::format("No se pudo apartar la carpeta que ocupa el lockfile de WebView2: {}",
                        apartada.error()));
    } else if (*apartada) {
        impresora::registrar_linea(
            impresora::NIVEL_INFO,
            fmt::format("El lockfile de WebView2 era una carpeta con contenido: se aparto como {}",
                        comun::texto_de_ruta(**apartada)));
    }
}

}  // namespace

std::expected<std::unique_ptr<Perfil>, std::string> Perfil::crear(
    const std::filesystem::path& carpeta_de_datos, const Contexto& contexto) {
    auto extension = carpeta_de_la_extension_web();
    if (!extension) {
        return std::unexpected(extension.error());
    }
    std::filesystem::path carpeta = carpeta_del_perfil(carpeta_de_datos);
    if (auto creada = comun::crear_carpetas(carpeta); !creada) {
        return std::unexpected(creada.error());
    }
    // An earlier copy that still holds the lock has had its time to let go (the start-up waits
    // for it); the profile opens all the same, as it would on Windows. Something that is no lock
    // file (a FIFO, a link, a folder) makes way for one. A lock that cannot be taken at all is
    // the caller's to hear of.
    const std::filesystem::path ruta_del_cerrojo = cerrojo_del_perfil(carpeta_de_datos);
    dejar_sitio_al_cerrojo(ruta_del_cerrojo);
    auto cerrojo = tomar_cerrojo(ruta_del_cerrojo);
    if (!cerrojo) {
        return std::unexpected(cerrojo.error());
    }
    // WebKit starts its network and web processes with the descriptors it does not mark
    // close-on-exec: they then hold the lock too, until each has ended, so a later copy never
    // takes the profile while a process of this one still writes to it.
    if (auto compartido = cerrojo->compartir_con_los_procesos_hijos(); !compartido) {
        return std::unexpected(compartido.error());
    }

    std::string datos = carpeta.string();
    std::string cache = (carpeta / "cache").string();
    WebKitWebsiteDataManager* administrador = WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", datos.c_str(),
                     "base-cache-directory", cache.c_str(), nullptr));
    WebKitWebContext* contexto_web =
        webkit_web_context_new_with_website_data_manager(administrador);
    g_object_unref(administrador);
    cargar_extension_web(contexto_web, *extension);
    servir_pagina_local(contexto_web, contexto.pagina);
    return std::unique_ptr<Perfil>(new Perfil(contexto_web, std::move(*cerrojo)));
}

Perfil::Perfil(WebKitWebContext* contexto_web, Cerrojo cerrojo)
    : contexto_web_(contexto_web), cerrojo_(std::move(cerrojo)) {}

Perfil::~Perfil() {
    g_object_unref(contexto_web_);
}

}  // namespace caja::marco::gtk
