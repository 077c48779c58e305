#include "impresora/src/actualizador/entrega.hpp"

#include <fmt/format.h>

#include <system_error>

#include "comun/json/escritor.hpp"
#include "impresora/src/actualizador/manifiesto.hpp"
#include "impresora/src/actualizador/pendiente.hpp"
#include "impresora/src/actualizador/proceso.hpp"
#include "impresora/src/registro.hpp"
#include "impresora/src/respuesta.hpp"

namespace impresora::actualizador {

namespace {

std::vector<std::string> argumentos_del_instalador(bool escondida) {
    std::vector<std::string> argumentos{"/S", "/UPDATE", "/R"};
    if (escondida) {
        argumentos.insert(argumentos.end(), {"/ARGS", "--escondida"});
    }
    return argumentos;
}

std::string pedido_invalido(const nlohmann::json& id) {
    return comun::json::escribir_json(
        nlohmann::json{{"error", "PEDIDO_INVALIDO"}, {"id", id}, {"ok", false}});
}

}  // namespace

std::filesystem::path ruta_desinstalador(const std::filesystem::path& ejecutable) {
    std::filesystem::path ruta = ejecutable;
    if (!ruta.has_filename()) {
        return ruta / NOMBRE_DESINSTALADOR;
    }
    return ruta.replace_filename(NOMBRE_DESINSTALADOR);
}

bool es_copia_instalada(const std::filesystem::path& ejecutable) {
    std::error_code error;
    return std::filesystem::is_regular_file(ruta_desinstalador(ejecutable), error) && !error;
}

bool esta_escondida(const Aplicacion& aplicacion) {
    const EstadoDeVentana estado = aplicacion.estado_ventana();
    return estado.oculta || estado.minimizada;
}

bool CajaDesocupada::operator()() const {
    const bool escondida = esta_escondida(aplicacion);
    const bool sin_uso = actividad->sin_uso();
    const bool desocupada = actividad->desocupada();
    bool quieta = desocupada;
    if (sin_uso && desocupada) {
        // Nothing printed in this run: idle once the program has been up for the rest time.
        const auto momento = ahora();
        quieta = momento >= creada && std::chrono::duration_cast<std::chrono::seconds>(
                                          momento - creada) >= Actividad::REPOSO;
    }
    return escondida && quieta;
}

std::atomic<bool>& arranque_instalador() {
    static std::atomic<bool> arranque{false};
    return arranque;
}

std::expected<void, std::string> iniciar_instalador(const Aplicacion& aplicacion,
                                                    const std::filesystem::path& instalador,
                                                    std::string_view sha256,
                                                    const std::filesystem::path& carpeta,
                                                    bool escondida) {
    // One opened file is hashed and started: whatever happens to the path meanwhile, what starts
    // is what was checked.
    std::expected<ProgramaAbierto, std::string> abierto = ProgramaAbierto::abrir(instalador);
    std::expected<std::string, std::string> bytes =
        abierto ? abierto->leer() : std::unexpected(abierto.error());
    if (!bytes) {
        return std::unexpected(
            fmt::format("No se pudo volver a leer el instalador: {}", bytes.error()));
    }
    if (sha256_en_hex(*bytes) != sha256) {
        return std::unexpected("El instalador cambio despues de verificarlo");
    }
    if (aplicacion.arranque->exchange(true)) {
        return {};  // another path already started it; the program is closing
    }
    if (auto arrancado = abierto->arrancar(argumentos_del_instalador(escondida), carpeta);
        !arrancado) {
        aplicacion.arranque->store(false);
        return std::unexpected(
            fmt::format("No se pudo iniciar el instalador de Vorbel Caja: {}", arrancado.error()));
    }
    aplicacion.quitar_bandeja();
    registrar_linea(NIVEL_INFO, "Instalador de Vorbel Caja iniciado; la aplicacion se cierra");
    aplicacion.salir();
    return {};
}

std::expected<void, std::string> InstalarYa::operator()(const std::filesystem::path& instalador,
                                                        const std::string& sha256) const {
    return iniciar_instalador(aplicacion, instalador, sha256, carpeta, esta_escondida(aplicacion));
}

ResultadoInstalacion instalar_pendiente(const Aplicacion& aplicacion,
                                        const DatosActualizacion& datos) {
    if (!datos.instalado) {
        return NadaPendiente{};
    }
    std::optional<Pendiente> pendiente =
        buscar_pendiente(datos.carpeta, datos.carpeta, datos.canal);
    if (!pendiente) {
        return NadaPendiente{};
    }
    const bool escondida = esta_escondida(aplicacion);
    const std::uint32_t intento =
        leer_intentos(pendiente->carpeta_intentos, pendiente->version) + 1;
    if (auto anotado = anotar_intento(pendiente->carpeta_intentos, pendiente->version, intento);
        !anotado) {
        return anotado.error();
    }
    registrar_linea(NIVEL_INFO, fmt::format("Instalando ya la version {} (intento {})",
                                            pendiente->version, intento));
    if (auto iniciado = iniciar_instalador(aplicacion, pendiente->instalador, pendiente->sha256,
                                           datos.carpeta, escondida);
        !iniciado) {
        return iniciado.error();
    }
    return Iniciado{};
}

std::optional<std::string> version_pendiente(const DatosActualizacion& datos) {
    if (!datos.instalado) {
        return std::nullopt;
    }
    std::optional<Pendiente> pendiente =
        buscar_pendiente(datos.carpeta, datos.carpeta, datos.canal);
    if (!pendiente) {
        return std::nullopt;
    }
    return std::move(pendiente->version);
}

bool instalar_al_arrancar(const Aplicacion& aplicacion, const std::filesystem::path& carpeta,
                          std::string_view canal, bool instalado, bool escondida) {
    if (!instalado) {
        return false;
    }
    std::optional<Pendiente> pendiente = buscar_pendiente(carpeta, carpeta, canal);
    if (!pendiente) {
        return false;
    }
    if (pendiente->intentos != 0) {
        // A version that failed once is left to the update thread, so a broken installer
        // cannot keep the register from opening.
        registrar_linea(NIVEL_INFO,
                        fmt::format("La version {} ya fallo al instalarse; se abre la que hay",
                                    pendiente->version));
        return false;
    }
    registrar_linea(
        NIVEL_INFO,
        fmt::format("La version {} quedo lista la vez pasada; se instala antes de abrir",
                    pendiente->version));
    const std::uint32_t intento =
        leer_intentos(pendiente->carpeta_intentos, pendiente->version) + 1;
    if (auto anotado = anotar_intento(pendiente->carpeta_intentos, pendiente->version, intento);
        !anotado) {
        registrar_linea(NIVEL_ERROR, anotado.error());
        return false;
    }
    registrar_linea(NIVEL_INFO, fmt::format("Instalando ya la version {} (intento {})",
                                            pendiente->version, intento));
    if (auto iniciado = iniciar_instalador(aplicacion, pendiente->instalador, pendiente->sha256,
                                           carpeta, escondida);
        !iniciado) {
        registrar_linea(NIVEL_ERROR, iniciado.error());
        return false;
    }
    return true;
}

std::string atender_actualizacion(const nlohmann::json& pedido, const Aplicacion& aplicacion,
                                  const DatosActualizacion& datos) {
    nlohmann::json id = id_del_pedido(pedido);
    const auto accion = pedido.is_object() ? pedido.find("accion") : pedido.end();
    if (accion == pedido.end() || !accion->is_string()) {
        return pedido_invalido(id);
    }
    const std::string& nombre = accion->get_ref<const std::string&>();
    if (nombre == "estado") {
        Respuesta respuesta = respuesta_exitosa(std::move(id));
        std::optional<std::string> lista = version_pendiente(datos);
        respuesta["lista"] = lista ? nlohmann::json(*lista) : nlohmann::json(nullptr);
        return comun::json::escribir_json(respuesta);
    }
    if (nombre != "instalar") {
        return pedido_invalido(id);
    }
    ResultadoInstalacion resultado = instalar_pendiente(aplicacion, datos);
    if (std::holds_alternative<Iniciado>(resultado)) {
        return comun::json::escribir_json(respuesta_exitosa(std::move(id)));
    }
    if (std::holds_alternative<NadaPendiente>(resultado)) {
        return comun::json::escribir_json(respuesta_de_error(std::move(id), "SIN_ACTUALIZACION",
                                                             "No hay una actualizacion lista"));
    }
    registrar_linea(NIVEL_ERROR, std::get<std::string>(resultado));
    return comun::json::escribir_json(
        respuesta_de_error(std::move(id), "FALLO_WINDOWS", "No se pudo iniciar el instalador"));
}

}  // namespace impresora::actualizador
