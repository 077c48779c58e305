#pragma once

#include <condition_variable>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "caja/src/marco/aplicacion.hpp"
#include "caja/tests/doble/bandeja_doble.hpp"
#include "caja/tests/doble/ventana_doble.hpp"

namespace caja::marco::doble {

// How the double's surroundings answer.
struct Entorno {
    // The application-local data folder, or the error of one that cannot be determined.
    std::expected<std::filesystem::path, std::string> carpeta_local_de_datos =
        std::unexpected(std::string("could not determine the user's data folder"));
    // The error that turning start at login on gives, if any.
    std::optional<std::string> fallo_del_arranque;
    // Whether the default handler accepts the addresses handed to it.
    bool acepta_direcciones = true;
};

// The application without a desktop, for the shell's tests: the same interface, threading and
// hooks as the GTK one. Its loop returns instead of ending the process, and it records what the
// real one would do to the desktop and the process.
class AplicacionDoble final : public Aplicacion {
  public:
    static std::shared_ptr<AplicacionDoble> construir(Constructor constructor, Contexto contexto,
                                                      Entorno entorno = {});

    // Runs the set-up hook, then the main thread's queue until salir or reiniciar (or a panic in
    // a hook, which ends the loop with code 101). Returns then; the loop is gone for good.
    void ejecutar() override;
    void salir(int codigo) override;
    void reiniciar_ahora() override;
    std::expected<std::filesystem::path, std::string> carpeta_local_de_datos() const override;
    bool abrir_fuera(const std::string& direccion) override;
    // At once, on the calling thread.
    std::expected<void, std::string> abrir_fuera_aparte(
        std::string direccion, std::function<void(bool aceptada)> al_saber) override;
    std::expected<void, std::string> habilitar_arranque_al_iniciar_sesion() override;

    // What the process would have done.
    std::optional<int> codigo_de_salida() const;
    int reinicios() const;
    std::vector<std::string> direcciones_abiertas() const;
    bool arranque_habilitado() const;
    const std::vector<Complemento>& complementos() const { return complementos_; }

    // A second start of the program, when the single-instance plug-in is registered: its callback
    // runs on the main thread.
    void simular_segundo_arranque(std::vector<std::string> argumentos, std::string carpeta);

    std::shared_ptr<VentanaDoble> ventana_doble(std::string_view etiqueta) const;
    std::shared_ptr<BandejaDoble> bandeja_doble(std::string_view id) const;

  protected:
    std::expected<std::shared_ptr<Ventana>, std::string> construir_ventana(
        ConfiguracionDeVentana configuracion) override;
    std::expected<std::shared_ptr<Bandeja>, std::string> construir_bandeja(
        ConfiguracionDeBandeja configuracion) override;
    void retirar_bandeja(const std::shared_ptr<Bandeja>& bandeja) override;

  private:
    struct Bucle {
        std::mutex mutex;
        std::condition_variable aviso;
        bool despierto = false;
        bool terminar = false;
    };

    AplicacionDoble(Constructor constructor, Contexto contexto, Entorno entorno,
                    std::shared_ptr<Bucle> bucle, std::shared_ptr<HiloPrincipal> hilo);
    void terminar_bucle(int codigo, bool reinicio);

    std::shared_ptr<Bucle> bucle_;
    std::shared_ptr<const Contexto> contexto_;
    std::shared_ptr<const ManejadorDeComandos> manejador_;
    AlArrancar al_arrancar_;
    std::vector<Complemento> complementos_;
    Entorno entorno_;

    struct Registro {
        std::optional<int> codigo;
        int reinicios = 0;
        std::vector<std::string> direcciones;
        bool arranque_habilitado = false;
    };
    mutable comun::Candado<Registro> registro_;
};

}  // namespace caja::marco::doble
