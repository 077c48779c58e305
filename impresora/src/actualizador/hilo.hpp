#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "impresora/src/actualizador/manifiesto.hpp"

namespace impresora::actualizador {

// The update thread's start parameters, filled by the shell.
struct Actualizador {
    std::string url;                         // base address of the update site
    std::string version;                     // the running version
    std::filesystem::path carpeta;           // installers and pendiente.json
    std::filesystem::path carpeta_intentos;  // intentos.txt
    std::chrono::seconds espera_inicial{60};
    std::string_view producto;
    std::string_view canal;
    std::string_view manifiesto;  // file name of the manifest on the site
    std::string_view ejecutable;  // file name of the installer on the site
    std::function<bool(const std::filesystem::path&)> es_copia_instalada;
    std::function<bool()> caja_desocupada;
    std::function<std::expected<void, std::string>(const std::filesystem::path&,
                                                   const std::string&)>
        instalar_ya;
    bool borrar_carpeta = true;  // up to date: remove the whole folder, or only the update files
};

// Fetches an address; the body must stay below `limite` bytes. Error: the Spanish text.
using Descargador = std::function<std::expected<std::string, std::string>(const std::string& url,
                                                                          std::size_t limite)>;

// The thread's sleeps, so tests can run hours of it at once.
using Dormir = std::function<void(std::chrono::seconds)>;

inline constexpr std::size_t LIMITE_DEL_MANIFIESTO = 16384;
inline constexpr std::size_t LIMITE_DEL_INSTALADOR = 64 * 1024 * 1024;

// How a pass that did not fail ended.
struct AlDia {};
struct EsperaDesocupe {
    std::string version;
};
struct YaFallo {
    std::string version;
};
struct InstaladorIniciado {};
using Desenlace = std::variant<AlDia, EsperaDesocupe, YaFallo, InstaladorIniciado>;

// The address the downloads use, from the configured update address, or none when it is not
// safe: an address beginning "https://" as it stands, or plain HTTP to this machine only, which
// must begin "http://127.0.0.1:" or "http://localhost:", parse with exactly that host and no user
// name or password, and is then fetched as parsed and serialised.
std::optional<std::string> direccion_de_descarga(std::string_view url);

// One check of the update site: the manifest, then either cleaning up (up to date) or making
// sure the newer installer is in place and handing it over once the register is idle.
std::expected<Desenlace, std::string> una_pasada(const Actualizador& actualizador,
                                                 std::string_view base, const Version& actual,
                                                 const Descargador& descargador);

// The body of the update thread: the start checks, the first wait, then passes for good, each
// outcome logged when it differs from the last; it returns after a failed start check or once
// the installer has started.
void hilo_actualizaciones(Actualizador actualizador, Descargador descargador, Dormir dormir);

}  // namespace impresora::actualizador
