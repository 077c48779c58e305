#include "caja/src/marco/gtk/perfil.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "caja/src/marco/arranque.hpp"
#include "caja/src/marco/gtk/extension_web.hpp"
#include "caja/src/marco/gtk/pagina_local.hpp"
#include "comun/carpetas.hpp"
#include "comun/error_del_sistema.hpp"

namespace caja::marco::gtk {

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
    std::filesystem::path lockfile = cerrojo_del_perfil(carpeta_de_datos);
    int cerrojo = ::open(lockfile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (cerrojo < 0) {
        return std::unexpected(comun::texto_de_error_del_sistema(errno));
    }
    // An earlier copy that still holds the lock has had its time to let go (the start-up waits
    // for it); the profile opens all the same, as it would on Windows.
    if (::flock(cerrojo, LOCK_EX | LOCK_NB) != 0) {
        ::close(cerrojo);
        cerrojo = -1;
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
    return std::unique_ptr<Perfil>(new Perfil(contexto_web, cerrojo));
}

Perfil::Perfil(WebKitWebContext* contexto_web, int cerrojo)
    : contexto_web_(contexto_web), cerrojo_(cerrojo) {}

Perfil::~Perfil() {
    g_object_unref(contexto_web_);
    if (cerrojo_ >= 0) {
        ::close(cerrojo_);
    }
}

}  // namespace caja::marco::gtk
