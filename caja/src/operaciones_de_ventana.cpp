#include "caja/src/operaciones_de_ventana.hpp"

#include <chrono>

#include <fmt/format.h>

#include "caja/src/ventana_caja.hpp"
#include "impresora/src/registro.hpp"

namespace caja {

namespace {

// How long a maximize or a restore waits for the window manager to act on it.
constexpr std::chrono::seconds ESPERA_DEL_GESTOR{5};

// The request, then the wait for the window to be in the state asked for, so that whoever asks
// next hears the state the action left (a window manager may refuse, hence the limit).
std::expected<void, std::string> dejar_maximizada(marco::Ventana& ventana, bool maximizada) {
    auto pedida = maximizada ? ventana.maximizar() : ventana.desmaximizar();
    if (!pedida) {
        return pedida;
    }
    auto lograda = ventana.esperar_maximizada(maximizada, ESPERA_DEL_GESTOR);
    if (!lograda) {
        return std::unexpected(lograda.error());
    }
    return {};
}

}  // namespace

std::expected<bool, std::string> esta_maximizada(marco::Ventana& ventana) {
    return ventana.maximizada();
}

std::expected<void, std::string> pedir_barra(marco::Aplicacion& aplicacion,
                                             std::shared_ptr<marco::Ventana> ventana,
                                             bool decoraciones, std::uint64_t carga) {
    std::weak_ptr<marco::Aplicacion> debil = aplicacion.weak_from_this();
    return aplicacion.en_hilo_principal([debil, ventana = std::move(ventana), decoraciones, carga] {
        if (auto viva = debil.lock()) {
            aplicar_barra(*viva, *ventana, carga, decoraciones);
        }
    });
}

void aplicar_barra(marco::Aplicacion& aplicacion, marco::Ventana& ventana, std::uint64_t carga,
                   bool decoraciones) {
    auto cargas = estado_cargas(aplicacion);
    if (!cargas || cargas->contador.load() != carga) {
        return;
    }
    if (auto puesta = ventana.poner_decoraciones(decoraciones); !puesta) {
        impresora::registrar_linea(
            impresora::NIVEL_ERROR,
            fmt::format("No se pudo cambiar la barra de Windows: {}", puesta.error()));
    }
}

std::expected<void, std::string> poner_zoom(marco::Ventana& ventana, double factor) {
    return ventana.poner_zoom(factor);
}

std::expected<void, std::string> cerrar_ventana(marco::Ventana& ventana) {
    return ventana.pedir_cierre();
}

std::expected<void, std::string> maximizar(marco::Ventana& ventana) {
    return dejar_maximizada(ventana, true);
}

std::expected<void, std::string> minimizar(marco::Ventana& ventana) {
    return ventana.minimizar();
}

std::expected<void, std::string> restaurar(marco::Ventana& ventana) {
    return dejar_maximizada(ventana, false);
}

}  // namespace caja
