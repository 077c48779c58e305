#pragma once

// Doubles of the relay's surroundings: a printer port, a scripted WebSocket connection and a
// scripted network, on a virtual clock that only sleeping moves.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "impresora/src/impresion.hpp"
#include "impresora/src/sala/red_de_sala.hpp"
#include "impresora/tests/tiempo_de_prueba.hpp"

namespace impresora::pruebas {

class PuertoDeSala final : public Impresion {
  public:
    struct Encargo {
        std::string impresora;
        std::string datos;
        std::string titulo;
        bool con_vista_previa = false;
        bool operator==(const Encargo&) const = default;
    };

    std::expected<ListaDeImpresoras, std::string> listar_impresoras() override {
        listados += 1;
        return lista;
    }

    ResultadoDeImpresion imprimir(std::string_view impresora, std::string_view datos,
                                  std::string_view titulo,
                                  std::optional<std::string_view> vista_previa) override {
        encargos.push_back({std::string(impresora), std::string(datos), std::string(titulo),
                            vista_previa.has_value()});
        return resultado;
    }

    static Impresora impresora(std::string nombre, std::string estado = "lista") {
        return Impresora{.nombre = std::move(nombre), .estado = std::move(estado)};
    }

    std::expected<ListaDeImpresoras, std::string> lista = ListaDeImpresoras{impresora("Caja 1")};
    ResultadoDeImpresion resultado = 7;
    std::vector<Encargo> encargos;
    int listados = 0;
};

// One step of what the relay does, in the order the connection is asked to receive.
using Suceso = std::function<Recibido(std::chrono::milliseconds espera)>;

// The relay's side of one connection: what the agent sent, and what it will receive. When the
// script runs out the relay closes the connection.
struct GuionDeConexion {
    std::deque<Suceso> sucesos;
    std::vector<std::string> enviados;
    bool cerrada_sin_estado = false;
    bool fallar_envios = false;
};

class ConexionGuionada final : public ConexionDeSala {
  public:
    explicit ConexionGuionada(std::shared_ptr<GuionDeConexion> guion) : guion_(std::move(guion)) {}

    std::expected<void, std::string> enviar(std::string_view texto) override {
        if (guion_->fallar_envios) {
            return std::unexpected(std::string("Broken pipe"));
        }
        guion_->enviados.emplace_back(texto);
        return {};
    }
    Recibido recibir(std::chrono::milliseconds espera) override {
        if (guion_->sucesos.empty()) {
            return CerradaPorLaSala{};
        }
        Suceso suceso = std::move(guion_->sucesos.front());
        guion_->sucesos.pop_front();
        return suceso(espera);
    }
    void cerrar_sin_estado() override { guion_->cerrada_sin_estado = true; }

  private:
    std::shared_ptr<GuionDeConexion> guion_;
};

// Sucesos of a script.
inline Suceso nada(const Tiempo& tiempo) {
    return [tiempo](std::chrono::milliseconds espera) -> Recibido {
        tiempo.dormir(espera);
        return SinMensaje{};
    };
}
inline Suceso texto(std::string mensaje) {
    return [mensaje](std::chrono::milliseconds) -> Recibido { return MensajeDeTexto{mensaje}; };
}
inline Suceso recibido(Recibido valor) {
    return [valor](std::chrono::milliseconds) { return valor; };
}
// Receives nothing for `cuanto` (in waits of the tick), then hands the rest of the script on.
inline void esperar_en_guion(GuionDeConexion& guion, const Tiempo& tiempo,
                             std::chrono::milliseconds cuanto, std::chrono::milliseconds tic) {
    for (auto pasado = std::chrono::milliseconds(0); pasado < cuanto; pasado += tic) {
        guion.sucesos.push_back(nada(tiempo));
    }
}

// A network whose ticket answers and connections come from queues; it notes when each ticket
// was asked for, on the test's clock.
class RedGuionada final : public RedDeSala {
  public:
    explicit RedGuionada(Tiempo tiempo) : tiempo_(std::move(tiempo)) {}

    ResultadoDeBoleto pedir_boleto(std::string_view token, std::string_view api,
                                   const TiemposDeSala&) override {
        pedidos.push_back({std::string(token), std::string(api), tiempo_.ahora()});
        if (al_pedir) {
            al_pedir();
        }
        if (boletos.empty()) {
            return SinBoleto{"sin guion"};
        }
        ResultadoDeBoleto boleto = boletos.front();
        boletos.pop_front();
        return boleto;
    }

    std::expected<std::unique_ptr<ConexionDeSala>, std::string> conectar(
        const DireccionDeSala& direccion, const TiemposDeSala&) override {
        direcciones.push_back(direccion);
        if (conexiones.empty()) {
            return std::unexpected(std::string("Connection refused"));
        }
        auto guion = conexiones.front();
        conexiones.pop_front();
        if (!guion) {
            return std::unexpected(std::string("Connection refused"));
        }
        return std::make_unique<ConexionGuionada>(guion);
    }

    struct Pedido {
        std::string token;
        std::string api;
        std::chrono::steady_clock::time_point cuando;
    };
    std::deque<ResultadoDeBoleto> boletos;
    std::function<void()> al_pedir;                           // runs inside every ticket request
    std::deque<std::shared_ptr<GuionDeConexion>> conexiones;  // nullptr: refused
    std::vector<Pedido> pedidos;
    std::vector<DireccionDeSala> direcciones;

  private:
    Tiempo tiempo_;
};

}  // namespace impresora::pruebas
