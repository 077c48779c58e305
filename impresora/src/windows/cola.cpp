/*
 * Implements the port's spooler over Winspool: listar turns PRINTER_INFO_2W records into Impresora
 * entries and marks the default, and enviar opens the printer, hands the bytes over as one job
 * between StartDocPrinterW and EndDocPrinter, closes the handle, and on success launches a
 * watcher. ImpresoraAbierta closes each handle when its scope ends. The watcher holds its own
 * shared_ptr to Winspool and reopens the printer by name, because the sender's handle is already
 * closed when it starts.
 */
#include "impresora/src/windows/cola.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "comun/utf16.hpp"
#include "impresora/src/estado.hpp"

namespace impresora::windows {

namespace {

// tipo_de_datos returns these by reference, so they must outlive every call, which namespace-scope
// objects do.
const std::u16string TIPO_RAW = u"RAW";
const std::u16string TIPO_XPS = u"XPS_PASS";

// ClosePrinter exactly once, whichever way the work with the handle ends.
class ImpresoraAbierta {
  public:
    ImpresoraAbierta(Winspool& winspool, Manejador impresora)
        : winspool_(winspool), impresora_(impresora) {}
    // Copies are deleted because two of them would close the same handle twice.
    ImpresoraAbierta(const ImpresoraAbierta&) = delete;
    ImpresoraAbierta& operator=(const ImpresoraAbierta&) = delete;
    ~ImpresoraAbierta() { winspool_.cerrar(impresora_); }

  private:
    Winspool& winspool_;
    Manejador impresora_;
};

// Texts from the spooler: a missing or ill-formed one is empty.
std::string texto_estricto(const std::optional<std::u16string>& texto) {
    if (!texto) {
        return {};
    }
    // A name that is not valid UTF-16 becomes empty rather than a garbled string.
    return comun::utf8_estricto(*texto).value_or(std::string());
}

std::optional<std::string> impresora_predeterminada(Winspool& winspool) {
    std::uint32_t caracteres = winspool.tamano_de_predeterminada();
    if (caracteres == 0) {
        return std::nullopt;
    }
    std::optional<std::u16string> bufer = winspool.impresora_predeterminada(caracteres);
    if (!bufer) {
        return std::nullopt;
    }
    std::u16string_view nombre = *bufer;
    // The buffer comes back whole, with its terminator and zero fill, so the name is cut at the
    // first NUL.
    return comun::utf8_con_reemplazo(nombre.substr(0, nombre.find(u'\0')));
}

// The driver decides how the bytes travel; not knowing it is no reason to refuse the ticket.
const std::u16string& tipo_de_datos(Winspool& winspool, Manejador impresora) {
    std::uint32_t tamano = winspool.tamano_del_driver(impresora);
    if (tamano == 0) {
        // A driver whose information cannot be sized is sent RAW, the type for every driver
        // without the XPS attribute.
        return TIPO_RAW;
    }
    std::optional<std::uint32_t> atributos = winspool.atributos_del_driver(impresora, tamano);
    if (atributos && (*atributos & DRIVER_XPS) != 0) {
        return TIPO_XPS;
    }
    return TIPO_RAW;
}

// The job from StartDocPrinterW to EndDocPrinter on an open printer.
ResultadoDeImpresion entregar(Winspool& winspool, Manejador impresora, std::string_view nombre,
                              std::string_view datos, std::string_view titulo) {
    const std::u16string& tipo = tipo_de_datos(winspool, impresora);
    auto trabajo = winspool.empezar_documento(impresora, comun::utf16_de(titulo), tipo);
    if (!trabajo) {
        return std::unexpected(
            fallo_de_cola(winspool, nombre, "no aceptó el trabajo", trabajo.error()));
    }
    // The page and the document are closed whatever happened in between, so a started job is not
    // left open; the first failure is kept and reported afterwards.
    std::optional<CodigoDeWindows> fallo_al_recibir;
    std::uint32_t escritos = 0;
    if (auto pagina = winspool.empezar_pagina(impresora); !pagina) {
        fallo_al_recibir = pagina.error();
    } else if (auto escrito = winspool.escribir(impresora, datos); !escrito) {
        fallo_al_recibir = escrito.error();
    } else {
        escritos = *escrito;
    }
    winspool.terminar_pagina(impresora);
    auto terminado = winspool.terminar_documento(impresora);

    if (fallo_al_recibir) {
        return std::unexpected(
            fallo_de_cola(winspool, nombre, "no recibió el ticket", *fallo_al_recibir));
    }
    // A short write without an error is still a failure: 900 of 1000 bytes gives "\"nombre\"
    // recibió 900 de 1000 bytes".
    if (escritos != datos.size()) {
        return std::unexpected(
            Fallo{fmt::format("\"{}\" recibió {} de {} bytes", nombre, escritos, datos.size())});
    }
    // A failed receive or short write is reported ahead of a failed close, so the message names
    // the first problem.
    if (!terminado) {
        return std::unexpected(
            fallo_de_cola(winspool, nombre, "no cerró el trabajo", terminado.error()));
    }
    // The identifier from StartDocPrinterW is the result, and enviar hands it to the watcher.
    return *trabajo;
}

// One queued job as the watcher sees it, through GetJobW and SetJobW.
class TrabajoEnWindows final : public TrabajoEnCola {
  public:
    TrabajoEnWindows(Winspool& winspool, Manejador impresora, std::uint32_t trabajo)
        : winspool_(winspool), impresora_(impresora), trabajo_(trabajo) {}

    std::optional<std::uint32_t> estado() override {
        std::uint32_t tamano = winspool_.tamano_del_trabajo(impresora_, trabajo_);
        // decidir counts none as done, so a job that has left the queue ends the watch.
        if (tamano == 0) {
            return std::nullopt;
        }
        return winspool_.estado_del_trabajo(impresora_, trabajo_, tamano);
    }

    std::expected<void, std::string> cancelar() override {
        auto borrado = winspool_.borrar_trabajo(impresora_, trabajo_);
        if (!borrado) {
            return std::unexpected(winspool_.mensaje(borrado.error()));
        }
        return {};
    }

  private:
    Winspool& winspool_;
    Manejador impresora_;
    std::uint32_t trabajo_;
};

}  // namespace

ColaWindows::ColaWindows(std::shared_ptr<Winspool> winspool, Tiempo tiempo,
                         LanzadorDeVigilantes lanzar)
    : winspool_(std::move(winspool)), tiempo_(std::move(tiempo)), lanzar_(std::move(lanzar)) {}

std::expected<ListaDeImpresoras, std::string> ColaWindows::listar() {
    ListaDeImpresoras lista;
    std::uint32_t tamano = winspool_->tamano_de_impresoras();
    // A zero size gives an empty list, not an error, even when the sizing call itself failed.
    if (tamano == 0) {
        return lista;
    }
    auto registros = winspool_->enumerar_impresoras(tamano);
    if (!registros) {
        return std::unexpected(fmt::format("Windows no dio la lista de impresoras: {}",
                                           winspool_->mensaje(registros.error())));
    }
    std::optional<std::string> predeterminada = impresora_predeterminada(*winspool_);
    lista.reserve(registros->size() + 1);
    for (const RegistroDeImpresora& registro : *registros) {
        std::string nombre = texto_estricto(registro.nombre);
        // A name that could not be converted is empty and never matches the default.
        bool es_predeterminada = predeterminada && nombre == *predeterminada;
        lista.push_back(Impresora{
            .nombre = std::move(nombre),
            .predeterminada = es_predeterminada,
            .simulada = false,
            .driver = texto_estricto(registro.driver),
            .puerto = texto_estricto(registro.puerto),
            .estado = std::string(palabra_de_estado(registro.atributos, registro.estado))});
    }
    return lista;
}

ResultadoDeImpresion ColaWindows::enviar(std::string_view impresora, std::string_view datos,
                                         std::string_view titulo) {
    auto abierta = abrir_impresora(*winspool_, impresora);
    if (!abierta) {
        return std::unexpected(std::move(abierta.error()));
    }
    // The lambda scopes ImpresoraAbierta so the handle is closed before the watcher is launched;
    // the watcher opens its own.
    ResultadoDeImpresion resultado = [&] {
        ImpresoraAbierta cerrar_al_salir(*winspool_, *abierta);
        return entregar(*winspool_, *abierta, impresora, datos, titulo);
    }();
    if (resultado) {
        // The watch captures the shared_ptr and copies of the name and Tiempo, so it stays valid
        // after enviar returns and the caller's views are gone.
        lanzar_([winspool = winspool_, nombre = std::string(impresora), trabajo = *resultado,
                 tiempo = tiempo_] { vigilar_trabajo(*winspool, nombre, trabajo, tiempo); });
    }
    return resultado;
}

std::expected<Manejador, FalloDeImpresion> abrir_impresora(Winspool& winspool,
                                                           std::string_view nombre) {
    auto no_existe = [&] {
        return std::unexpected(NoExiste{fmt::format("No existe la impresora \"{}\"", nombre)});
    };
    // OpenPrinterW reads up to the first NUL: "viva\0x" would print to "viva" while the log
    // names "viva\0x". No printer's name holds one.
    if (nombre.find('\0') != std::string_view::npos) {
        return no_existe();
    }
    auto abierta = winspool.abrir(comun::utf16_de(nombre));
    if (abierta) {
        return *abierta;
    }
    // Only this code becomes NoExiste; every other code keeps the system's text in a Fallo.
    if (abierta.error() == NOMBRE_DE_IMPRESORA_INVALIDO) {
        return no_existe();
    }
    return std::unexpected(Fallo{
        fmt::format("No se pudo abrir \"{}\": {}", nombre, winspool.mensaje(abierta.error()))});
}

Fallo fallo_de_cola(Winspool& winspool, std::string_view impresora, std::string_view que,
                    CodigoDeWindows codigo) {
    return Fallo{fmt::format("\"{}\" {}: {}", impresora, que, winspool.mensaje(codigo))};
}

void vigilar_trabajo(Winspool& winspool, std::string_view nombre, std::uint32_t trabajo,
                     const Tiempo& tiempo) {
    auto abierta = abrir_impresora(winspool, nombre);
    if (!abierta) {
        return;
    }
    // Declared before en_cola, so the handle is closed only after the watch has returned and
    // en_cola is gone.
    ImpresoraAbierta cerrar_al_salir(winspool, *abierta);
    TrabajoEnWindows en_cola(winspool, *abierta, trabajo);
    impresora::vigilar_trabajo(en_cola, nombre, trabajo, tiempo);
}

}  // namespace impresora::windows
