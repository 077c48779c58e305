/*
 * Runs the context's creation on a dedicated thread with a chosen stack size, and turns any
 * failure into one line on standard error followed by process exit. While the thread runs,
 * GanchoDelHilo wraps the installed panic hook so that panics raised on that thread are not
 * reported by it. The exception instead travels back through an exception_ptr and is described
 * after the join.
 */
#include "caja/src/contexto/arranque_del_contexto.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "caja/src/contexto/hilo_con_pila.hpp"
#include "comun/panico.hpp"

namespace caja::contexto {

namespace {

// Set only on the context thread, so its panics are told once, by the start-up, as one line.
thread_local bool en_el_hilo_de_contexto = false;

// Puts the start-up's own report in place of the panic hook's for panics of the context thread;
// every other thread keeps the hook that was installed.
class GanchoDelHilo {
  public:
    GanchoDelHilo() : anterior_(comun::gancho_actual()) {
        // The flag is thread_local, so this check silences the previous hook only for panics
        // raised on the context thread; other threads still reach it.
        comun::instalar_gancho([anterior = anterior_](const comun::InformacionDePanico& panico) {
            if (!en_el_hilo_de_contexto && anterior) {
                anterior(panico);
            }
        });
    }
    ~GanchoDelHilo() { comun::instalar_gancho(anterior_); }

    GanchoDelHilo(const GanchoDelHilo&) = delete;
    GanchoDelHilo& operator=(const GanchoDelHilo&) = delete;

  private:
    comun::GanchoDePanico anterior_;
};

// Carriage returns and line feeds become spaces, so a multi-line description still ends up as a
// single line.
std::string en_una_linea(std::string texto) {
    for (char& c : texto) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return texto;
}

[[noreturn]] void terminar(const std::string& linea) {
    std::string escrita = en_una_linea(linea) + "\n";
    std::fwrite(escrita.data(), 1, escrita.size(), stderr);
    std::fflush(stderr);
    std::exit(comun::CODIGO_DE_PANICO);
}

std::string descripcion_de(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const comun::Panico& panico) {
        return panico.informacion().descripcion();
    } catch (const std::exception& otro) {
        return otro.what();
    } catch (...) {
        return "excepción desconocida";
    }
}

}  // namespace

Contexto crear_en_hilo_propio(std::size_t pila, const std::function<Contexto()>& crear) {
    std::optional<Contexto> contexto;
    std::exception_ptr error;
    std::expected<void, std::string> hilo;
    {
        // The hook is restored when this block ends, before any report or exit below.
        GanchoDelHilo gancho;
        hilo = ejecutar_en_hilo_con_pila(pila, "crear-contexto", [&] {
            en_el_hilo_de_contexto = true;
            // Exceptions are caught here because the thread runner requires its work not to let
            // one escape; the exception_ptr carries it back to this thread.
            try {
                contexto.emplace(crear());
            } catch (...) {
                error = std::current_exception();
            }
        });
    }
    if (!hilo) {
        terminar(fmt::format("panico: unable to create thread with 8MiB stack: {}", hilo.error()));
    }
    if (error) {
        terminar(fmt::format("panico: el contexto generado falló al crearse: {}",
                             descripcion_de(error)));
    }
    return std::move(*contexto);
}

Contexto crear_contexto_en_su_hilo(AlmacenDePaginas paginas) {
    return crear_en_hilo_propio(pila_del_hilo_de_contexto,
                                [&] { return crear_contexto(std::move(paginas)); });
}

}  // namespace caja::contexto
