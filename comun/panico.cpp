/*
 * Reports panics through one replaceable hook and turns them into Panico exceptions. panico()
 * records the source place and text, passes them to the installed hook (by default one line on
 * stderr), then throws. ejecutar_protegido() catches a Panico without reporting it again and
 * reports any other exception, as does the terminate handler before aborting. The hook lives in a
 * function-local static guarded by its own mutex and is copied out before being called.
 */
#include "comun/panico.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <typeinfo>

#include <fmt/format.h>

namespace comun {

namespace {

void informe_por_omision(const InformacionDePanico& informacion) {
    std::string linea = fmt::format("panico: {}\n", informacion.descripcion());
    std::fwrite(linea.data(), 1, linea.size(), stderr);
    std::fflush(stderr);
}

std::mutex& mutex_del_gancho() {
    static std::mutex mutex;
    return mutex;
}

GanchoDePanico& gancho() {
    static GanchoDePanico instalado = informe_por_omision;
    return instalado;
}

// A Panico keeps its own information; a std::exception gives only its what() text; anything else
// leaves the place "<excepción>" with no text.
InformacionDePanico informacion_de_excepcion(std::exception_ptr excepcion) {
    InformacionDePanico informacion{.archivo = "<excepción>"};
    try {
        std::rethrow_exception(excepcion);
    } catch (const Panico& panico) {
        return panico.informacion();
    } catch (const std::exception& error) {
        informacion.texto = error.what();
    } catch (...) {
    }
    return informacion;
}

}  // namespace

std::string InformacionDePanico::descripcion() const {
    std::string lugar = fmt::format("{}:{}:{}", archivo, linea, columna);
    // Without text the result is only "file:line:column", for example "a.cpp:3:7".
    if (!texto) {
        return lugar;
    }
    return fmt::format("{}:\n{}", lugar, *texto);
}

GanchoDePanico gancho_actual() {
    std::lock_guard bloqueo(mutex_del_gancho());
    return gancho();
}

void instalar_gancho(GanchoDePanico nuevo) {
    std::lock_guard bloqueo(mutex_del_gancho());
    gancho() = std::move(nuevo);
}

void informar_panico(const InformacionDePanico& informacion) {
    // Called outside the hook's own lock so a hook may panic-report or reinstall freely.
    GanchoDePanico actual = gancho_actual();
    // An empty hook, once installed, silences every report.
    if (actual) {
        actual(informacion);
    }
}

void panico(std::string texto, std::source_location donde) {
    InformacionDePanico informacion{.archivo = donde.file_name(),
                                    .linea = donde.line(),
                                    .columna = donde.column(),
                                    .texto = std::move(texto)};
    informar_panico(informacion);
    throw Panico(std::move(informacion));
}

bool ejecutar_protegido(const std::function<void()>& trabajo) {
    try {
        trabajo();
        return true;
    } catch (const Panico&) {
        // Already reported where it started.
    } catch (...) {
        informar_panico(informacion_de_excepcion(std::current_exception()));
    }
    return false;
}

void encaminar_terminate() {
    std::set_terminate([] {
        InformacionDePanico informacion{.archivo = "<terminate>"};
        // With no exception in flight, the place stays "<terminate>" and there is no text.
        if (auto excepcion = std::current_exception()) {
            informacion = informacion_de_excepcion(excepcion);
        }
        informar_panico(informacion);
        std::abort();
    });
}

}  // namespace comun
