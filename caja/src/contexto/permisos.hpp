#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "caja/src/contexto/patrones.hpp"
#include "comun/hosts.hpp"

namespace caja::contexto {

// The one command pages may call.
inline constexpr std::string_view comando_mensaje = "mensaje";
// The point of sale while it is being developed. The hosting domain is reserved (RFC 2606), so no
// one outside can put a page there.
inline constexpr std::string_view origen_de_desarrollo = comun::hosts::URL_CAJA_PRUEBAS;
// The key of the program's own manifest among the manifests of the authority.
inline constexpr std::string_view clave_del_manifiesto_propio = "__app__";

// One permission of a manifest: the commands it lets through and the ones it refuses.
struct Permiso {
    std::vector<std::string> permite;
    std::vector<std::string> niega;
};

struct ManifiestoDePermisos {
    std::map<std::string, Permiso, std::less<>> permisos;
};

using Manifiestos = std::map<std::string, ManifiestoDePermisos, std::less<>>;

// What a capability grants, and to whom: windows by label pattern, and pages that are the
// program's own (the local page) or come from one of the remote origins.
struct Capacidad {
    std::string identificador;
    std::vector<std::string> ventanas;
    bool pagina_local = false;
    std::vector<std::string> origenes_remotos;
    std::vector<std::string> permisos;
};

// Who calls a command: the program's own page, served by the desktop layer, or a document loaded
// from an address.
struct PaginaLocal {};
struct DocumentoEn {
    std::string_view url;
};
using Llamador = std::variant<PaginaLocal, DocumentoEn>;

// One way a command may be reached: from which pages and in which windows.
struct EntradaDeComando {
    std::variant<PaginaLocal, PatronDeOrigen> procedencia;
    std::vector<PatronDeVentana> ventanas;

    bool coincide(std::string_view etiqueta, const Llamador& llamador) const;
};

using TablaDeComandos = std::map<std::string, std::vector<EntradaDeComando>, std::less<>>;

// Which page may call which command in which window. Built once; read from any thread.
class AutoridadDePermisos {
  public:
    AutoridadDePermisos(Manifiestos manifiestos, TablaDeComandos permitidos,
                        TablaDeComandos denegados);

    // A call goes through when no entry of the command's denied list matches and one entry of its
    // allowed list does. Every other call is refused.
    bool permite(std::string_view comando, std::string_view etiqueta_de_ventana,
                 const Llamador& llamador) const;

    const Manifiestos& manifiestos() const { return manifiestos_; }
    const TablaDeComandos& permitidos() const { return permitidos_; }
    const TablaDeComandos& denegados() const { return denegados_; }

  private:
    Manifiestos manifiestos_;
    TablaDeComandos permitidos_;
    TablaDeComandos denegados_;
};

// The program's manifest: "allow-mensaje" and "deny-mensaje"; no default set.
ManifiestoDePermisos manifiesto_propio();

// The origin of the point of sale's address that the window opens.
std::expected<std::string, std::string> origen_de_produccion();

// "caja-remota": the command "mensaje" for the window "caja", from the local page, the
// production origin and the development origin.
Capacidad capacidad_caja_remota(std::string origen_de_produccion);

// The tables of commands that the capability's permissions, looked up in the program's own
// manifest, allow and deny. Entries come in the capability's order: the local page, then each
// remote origin. Fails on a permission the manifest lacks or an origin that does not compile.
std::expected<AutoridadDePermisos, std::string> resolver_capacidad(const Capacidad& capacidad,
                                                                   Manifiestos manifiestos);

// The program's whole authority: its manifest and "caja-remota", resolved.
std::expected<AutoridadDePermisos, std::string> autoridad_de_la_aplicacion();

}  // namespace caja::contexto
