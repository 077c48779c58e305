#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "caja/src/equipo/almacen.hpp"
#include "caja/src/equipo/mensajes.hpp"
#include "caja/tests/doble/aplicacion_doble.hpp"
#include "comun/json/lector.hpp"
#include "comun/tests/carpeta_temporal.hpp"

namespace caja::equipo::pruebas {

// The page's "equipo" messages on a fresh browser data folder, with the point of sale at
// https://pos.example.com and an application double that counts restarts.
inline constexpr std::string_view ID = "0f8fad5b-d9cb-469f-a165-70867728950e";

class MensajesDeEquipo : public ::testing::Test {
  protected:
    MensajesDeEquipo()
        : aplicacion_(marco::doble::AplicacionDoble::construir({}, marco::Contexto{})),
          datos_{.carpeta_webview = carpeta_.ruta(),
                 .url_caja = *comun::Url::analizar("https://pos.example.com")},
          bucle_([aplicacion = aplicacion_] { aplicacion->ejecutar(); }) {}
    ~MensajesDeEquipo() override { terminar_bucle(); }

    std::string atender(std::string_view texto) {
        auto pedido = comun::json::leer_json(texto);
        if (!pedido) {
            throw std::runtime_error(pedido.error().texto());
        }
        return atender_equipo(*pedido, *aplicacion_, datos_);
    }
    std::filesystem::path archivo() const { return carpeta_ / "equipo.json"; }
    std::filesystem::path base() const {
        return carpeta_indexeddb(carpeta_.ruta(), datos_.url_caja);
    }
    // The restarts asked for until now: the loop ends after running what was posted before.
    int reinicios() {
        terminar_bucle();
        return aplicacion_->reinicios();
    }
    void terminar_bucle() {
        if (bucle_.joinable()) {
            aplicacion_->salir(0);
            bucle_.join();
        }
    }

    comun::pruebas::CarpetaTemporal carpeta_;
    std::shared_ptr<marco::doble::AplicacionDoble> aplicacion_;
    DatosEquipo datos_;
    std::thread bucle_;
};

}  // namespace caja::equipo::pruebas
