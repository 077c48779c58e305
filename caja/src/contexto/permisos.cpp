/*
 * Builds the permission authority that decides whether a page may call a command in a window, and
 * answers those questions. A capability is expanded into command entries: the local page first,
 * then each remote origin, each entry carrying the capability's window globs. The program's own
 * manifest maps permission names to allowed and denied commands. resolver_capacidad files the
 * entries under those commands in two tables, and permite checks the denied table before the
 * allowed one.
 */
#include "caja/src/contexto/permisos.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "caja/src/contexto/identidad.hpp"
#include "direccion_de_la_caja.hpp"

namespace caja::contexto {

namespace {

constexpr std::string_view patron_de_ventana_caja = "caja";

bool procedencia_coincide(const PaginaLocal&, const Llamador& llamador) {
    // The local page matches only a PaginaLocal caller; a document at any address never does.
    return std::holds_alternative<PaginaLocal>(llamador);
}

bool procedencia_coincide(const PatronDeOrigen& origen, const Llamador& llamador) {
    const DocumentoEn* documento = std::get_if<DocumentoEn>(&llamador);
    if (!documento) {
        return false;
    }
    // A document whose address does not parse matches no origin.
    std::expected<comun::Url, std::string> url = comun::Url::analizar(documento->url);
    return url && origen.coincide(*url);
}

bool alguna_coincide(const TablaDeComandos& tabla, std::string_view comando,
                     std::string_view etiqueta, const Llamador& llamador) {
    // A command with no table entry matches nothing, so permite refuses any command that is not
    // listed.
    auto entradas = tabla.find(comando);
    return entradas != tabla.end() &&
           std::ranges::any_of(entradas->second, [&](const EntradaDeComando& entrada) {
               return entrada.coincide(etiqueta, llamador);
           });
}

// The entries of one command: the local page first, then each remote origin.
std::expected<std::vector<EntradaDeComando>, std::string> entradas_de(const Capacidad& capacidad) {
    std::vector<PatronDeVentana> ventanas;
    for (const std::string& patron : capacidad.ventanas) {
        ventanas.emplace_back(patron);
    }
    std::vector<EntradaDeComando> entradas;
    if (capacidad.pagina_local) {
        // Every entry gets its own copy of the compiled window patterns.
        entradas.push_back({.procedencia = PaginaLocal{}, .ventanas = ventanas});
    }
    for (const std::string& texto : capacidad.origenes_remotos) {
        std::expected<PatronDeOrigen, std::string> origen = PatronDeOrigen::compilar(texto);
        if (!origen) {
            return std::unexpected(origen.error());
        }
        entradas.push_back({.procedencia = std::move(*origen), .ventanas = ventanas});
    }
    return entradas;
}

void agregar(TablaDeComandos& tabla, const std::vector<std::string>& comandos,
             const std::vector<EntradaDeComando>& entradas) {
    for (const std::string& comando : comandos) {
        // operator[] creates the command's list on first use. A permission requested twice appends
        // its entries again rather than replacing them.
        std::vector<EntradaDeComando>& lista = tabla[comando];
        lista.insert(lista.end(), entradas.begin(), entradas.end());
    }
}

}  // namespace

bool EntradaDeComando::coincide(std::string_view etiqueta, const Llamador& llamador) const {
    bool ventana = std::ranges::any_of(
        ventanas, [&](const PatronDeVentana& patron) { return patron.coincide(etiqueta); });
    // The window label and the caller must both match the same entry.
    return ventana &&
           std::visit([&](const auto& origen) { return procedencia_coincide(origen, llamador); },
                      procedencia);
}

AutoridadDePermisos::AutoridadDePermisos(Manifiestos manifiestos, TablaDeComandos permitidos,
                                         TablaDeComandos denegados)
    : manifiestos_(std::move(manifiestos)),
      permitidos_(std::move(permitidos)),
      denegados_(std::move(denegados)) {}

bool AutoridadDePermisos::permite(std::string_view comando, std::string_view etiqueta_de_ventana,
                                  const Llamador& llamador) const {
    // Deny wins: a call matching both tables is refused, and so is one matching neither.
    return !alguna_coincide(denegados_, comando, etiqueta_de_ventana, llamador) &&
           alguna_coincide(permitidos_, comando, etiqueta_de_ventana, llamador);
}

ManifiestoDePermisos manifiesto_propio() {
    const std::string mensaje(comando_mensaje);
    return {.permisos = {{"allow-mensaje", Permiso{.permite = {mensaje}}},
                         {"deny-mensaje", Permiso{.niega = {mensaje}}}}};
}

std::expected<std::string, std::string> origen_de_produccion() {
    // Only the origin of VORBEL_CAJA_URL is kept, so a path or query on that address does not
    // narrow the grant.
    std::expected<comun::Url, std::string> url = comun::Url::analizar(VORBEL_CAJA_URL);
    if (!url) {
        return std::unexpected(
            fmt::format("la dirección del punto de venta \"{}\" no es válida: {}", VORBEL_CAJA_URL,
                        url.error()));
    }
    return url->origen();
}

Capacidad capacidad_caja_remota(std::string origen_de_produccion) {
    return {
        .identificador = std::string(identificador_de_la_capacidad),
        .ventanas = {std::string(patron_de_ventana_caja)},
        .pagina_local = true,
        .origenes_remotos = {std::move(origen_de_produccion), std::string(origen_de_desarrollo)},
        .permisos = {"allow-mensaje"},
    };
}

std::expected<AutoridadDePermisos, std::string> resolver_capacidad(const Capacidad& capacidad,
                                                                   Manifiestos manifiestos) {
    // A missing own manifest only causes a failure once a permission is requested.
    auto propio = manifiestos.find(clave_del_manifiesto_propio);
    // Entries are compiled before any permission is looked up, so a bad origin fails even when the
    // capability asks for no permission.
    std::expected<std::vector<EntradaDeComando>, std::string> entradas = entradas_de(capacidad);
    if (!entradas) {
        return std::unexpected(entradas.error());
    }
    TablaDeComandos permitidos;
    TablaDeComandos denegados;
    for (const std::string& identificador : capacidad.permisos) {
        // An unknown permission fails the whole resolution instead of being skipped.
        if (propio == manifiestos.end() || !propio->second.permisos.contains(identificador)) {
            return std::unexpected(
                fmt::format("la capacidad \"{}\" pide un permiso desconocido: {}",
                            capacidad.identificador, identificador));
        }
        const Permiso& permiso = propio->second.permisos.find(identificador)->second;
        agregar(permitidos, permiso.permite, *entradas);
        agregar(denegados, permiso.niega, *entradas);
    }
    return AutoridadDePermisos(std::move(manifiestos), std::move(permitidos), std::move(denegados));
}

std::expected<AutoridadDePermisos, std::string> autoridad_de_la_aplicacion() {
    std::expected<std::string, std::string> produccion = origen_de_produccion();
    if (!produccion) {
        return std::unexpected(produccion.error());
    }
    Manifiestos manifiestos;
    // Only the program's own manifest is registered, under the key that resolver_capacidad looks
    // for.
    manifiestos.emplace(clave_del_manifiesto_propio, manifiesto_propio());
    return resolver_capacidad(capacidad_caja_remota(std::move(*produccion)),
                              std::move(manifiestos));
}

}  // namespace caja::contexto
