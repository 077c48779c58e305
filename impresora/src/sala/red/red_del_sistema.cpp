/*
 * Connects the relay to the real network. RedDelSistema forwards the ticket request to
 * pedir_boleto and the connection to abrir_conexion_de_sala. red_del_sistema hands out a fresh
 * shared instance, which the three-argument hilo_sala passes to the full relay thread.
 */
#include "impresora/src/sala/red/red_del_sistema.hpp"

#include "impresora/src/sala/hilo.hpp"

namespace impresora {

namespace {

class RedDelSistema final : public RedDeSala {
  public:
    ResultadoDeBoleto pedir_boleto(std::string_view token, std::string_view api,
                                   const TiemposDeSala& tiempos) override {
        // The qualified name reaches the free function; unqualified, lookup would find this member
        // and call it again.
        return impresora::pedir_boleto(token, api, tiempos);
    }
    std::expected<std::unique_ptr<ConexionDeSala>, std::string> conectar(
        const DireccionDeSala& direccion, const TiemposDeSala& tiempos) override {
        return abrir_conexion_de_sala(direccion, tiempos);
    }
};

}  // namespace

std::shared_ptr<RedDeSala> red_del_sistema() {
    return std::make_shared<RedDelSistema>();
}

void hilo_sala(std::shared_ptr<Sala> sala, std::shared_ptr<Impresion> impresion,
               std::shared_ptr<Cambios> cambios) {
    hilo_sala(std::move(sala), std::move(impresion), std::move(cambios), red_del_sistema());
}

}  // namespace impresora
