#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "caja/src/marco/cerrojo.hpp"
#include "caja/src/marco/contexto.hpp"
#include "caja/src/marco/perfil.hpp"

namespace caja::marco::gtk {

// The browser profile every window shares: WebKit's website data and cache under
// <data folder>/EBWebView, the application's own pages at its custom scheme, and an exclusive
// lock on EBWebView/lockfile held for as long as the profile lives, so that a later copy of the
// program can wait until this one has let go of it. A lock file that cannot be opened or locked
// (other than being held by another copy) fails the profile.
class Perfil {
  public:
    static std::expected<std::unique_ptr<Perfil>, std::string> crear(
        const std::filesystem::path& carpeta_de_datos, const Contexto& contexto);

    Perfil(const Perfil&) = delete;
    Perfil& operator=(const Perfil&) = delete;
    ~Perfil();

    WebKitWebContext* contexto_web() const { return contexto_web_; }

  private:
    Perfil(WebKitWebContext* contexto_web, Cerrojo cerrojo);

    WebKitWebContext* contexto_web_;
    Cerrojo cerrojo_;
};

}  // namespace caja::marco::gtk
