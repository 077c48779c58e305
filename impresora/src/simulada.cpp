/*
 * Implements the simulated printer that writes each ticket to a file: limpiar_titulo makes a
 * file-name piece out of a job title, and ImpresoraSimulada::guardar joins the local time, a job
 * number from a shared atomic counter and that piece into the files' base name. The Entorno
 * supplies the folder, the clock and the counter, so every instance built from entorno_del_proceso
 * draws from one counter.
 */
#include "impresora/src/simulada.hpp"

#include <utility>

#include <fmt/format.h>

#include "comun/archivos.hpp"
#include "comun/carpetas.hpp"
#include "comun/rutas.hpp"
#include "comun/utf8.hpp"
#include "impresora/src/alfanumerico.hpp"
#include "impresora/src/estado.hpp"
#include "impresora/src/registro_interno.hpp"

namespace impresora {

namespace {

constexpr std::size_t CARACTERES_DEL_TITULO = 40;

std::atomic<std::uint32_t> trabajos_simulados{0};

Fallo fallo_al_guardar(const std::filesystem::path& carpeta, std::string_view error) {
    return Fallo{fmt::format("No se pudo guardar en {}: {}", comun::texto_de_ruta(carpeta), error)};
}

}  // namespace

std::string limpiar_titulo(std::string_view titulo) {
    std::string pieza;
    // The limit counts characters, not bytes: each round consumes one decoded character or one
    // ill-formed run, so a title of 50 letters keeps 40.
    for (std::size_t caracteres = 0; !titulo.empty() && caracteres < CARACTERES_DEL_TITULO;
         ++caracteres) {
        comun::CaracterUtf8 leido = comun::leer_caracter_utf8(titulo);
        if (leido.caracter && es_alfanumerico(*leido.caracter)) {
            // The accepted character's original bytes are copied, so it keeps its exact UTF-8
            // form.
            pieza.append(titulo.substr(0, leido.largo));
        } else {
            pieza.push_back('-');
        }
        titulo.remove_prefix(leido.largo);
    }
    std::size_t inicio = pieza.find_first_not_of('-');
    if (inicio == std::string::npos) {
        return "ticket";
    }
    // Trims dashes at both ends: "  Mesa 4 " becomes "--Mesa-4-", and then "Mesa-4" from index 2
    // for 6 characters.
    return pieza.substr(inicio, pieza.find_last_not_of('-') + 1 - inicio);
}

ImpresoraSimulada::Entorno ImpresoraSimulada::entorno_del_proceso() {
    return Entorno{.carpeta = [] { return carpeta_simulada(); },
                   .hora = [] { return detalle::hora_local_del_sistema(); },
                   .trabajos = &trabajos_simulados};
}

ImpresoraSimulada::ImpresoraSimulada(Entorno entorno) : entorno_(std::move(entorno)) {}

Impresora ImpresoraSimulada::registro() const {
    return Impresora{.nombre = std::string(NOMBRE_SIMULADA),
                     .predeterminada = false,
                     .simulada = true,
                     .driver = std::string(DRIVER_SIMULADA),
                     .puerto = comun::texto_de_ruta(entorno_.carpeta()),
                     .estado = std::string(PALABRA_LISTA)};
}

ResultadoDeImpresion ImpresoraSimulada::guardar(
    std::string_view datos, std::string_view titulo,
    std::optional<std::string_view> vista_previa) const {
    const std::filesystem::path carpeta = entorno_.carpeta();
    if (auto creada = comun::crear_carpetas(carpeta); !creada) {
        return std::unexpected(fallo_al_guardar(carpeta, creada.error()));
    }

    // fetch_add returns the value before the increment, hence the + 1; concurrent saves each get a
    // distinct number.
    const std::uint32_t numero = entorno_.trabajos->fetch_add(1) + 1;
    const HoraLocal hora = entorno_.hora();
    // {:03} pads the number to three digits, so job 7 appears as 007; numbers above 999 simply
    // grow wider.
    const std::string base =
        fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}-{:03}-{}", hora.anio, hora.mes, hora.dia,
                    hora.hora, hora.minuto, hora.segundo, numero, limpiar_titulo(titulo));

    if (auto escrito =
            comun::escribir_archivo(carpeta / comun::ruta_de_texto(base + ".bin"), datos);
        !escrito) {
        return std::unexpected(fallo_al_guardar(carpeta, escrito.error()));
    }
    // The preview is written only after the ticket's file; if it fails, the .bin file stays in the
    // folder and the save is reported as failed.
    if (vista_previa) {
        if (auto escrito = comun::escribir_archivo(carpeta / comun::ruta_de_texto(base + ".txt"),
                                                   *vista_previa);
            !escrito) {
            return std::unexpected(fallo_al_guardar(carpeta, escrito.error()));
        }
    }
    return numero;
}

}  // namespace impresora
