/*
 * Stands in for the Windows spooler in tests. Each override adds a label naming the Windows call,
 * with its size or argument, to `llamadas`, then returns the answer held in the matching public
 * field, which a test sets before running the code under test. Bytes passed to the write call pile
 * up in `escrito`. The job polls share one queue, `consultas`: the size query and the fetch both
 * read its front. An entry is used up after a fetch or after a size of zero, but the last entry is
 * never removed, so it answers every later poll.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "comun/utf16.hpp"
#include "impresora/src/windows/winspool.hpp"

namespace impresora::windows::pruebas {

// A spooler that answers what each test sets and writes down every call it gets, by the
// Windows call's name, so a test can check exactly which calls ran and in which order.
class WinspoolFalso final : public Winspool {
  public:
    // ERROR_ACCESS_DENIED, with the text a system gives for it.
    static constexpr CodigoDeWindows ACCESO_DENEGADO = 0x80070005;

    // EnumPrintersW.
    std::uint32_t tamano_impresoras = 0;
    // Left default-constructed, this holds a value, so the enumeration answers an empty list of
    // printers.
    std::expected<std::vector<RegistroDeImpresora>, CodigoDeWindows> impresoras;
    // GetDefaultPrinterW.
    std::uint32_t tamano_predeterminada = 0;
    // Empty by default, so the default-printer query answers no name unless a test sets one.
    std::optional<std::u16string> predeterminada;
    // OpenPrinterW.
    std::expected<Manejador, CodigoDeWindows> apertura = reinterpret_cast<Manejador>(0x1234);
    // GetPrinterDriverW.
    std::uint32_t tamano_driver = 0;
    // Empty by default: the driver query answers no attributes.
    std::optional<std::uint32_t> atributos_driver;
    // StartDocPrinterW, StartPagePrinter, WritePrinter (none: every byte written), EndDocPrinter.
    std::expected<std::uint32_t, CodigoDeWindows> documento = 7;
    // A default-constructed expected<void> holds success, so starting a page succeeds unless a
    // test stores an error code here; the same holds for `fin_del_documento` and `borrado`.
    std::expected<void, CodigoDeWindows> pagina;
    std::optional<std::expected<std::uint32_t, CodigoDeWindows>> escritura;
    std::expected<void, CodigoDeWindows> fin_del_documento;
    // GetJobW, one answer per poll: the needed size and the Status the fetch gives (none: the
    // fetch fails). The last answer repeats; with none at all the job is gone.
    std::deque<std::pair<std::uint32_t, std::optional<std::uint32_t>>> consultas;
    // SetJobW.
    std::expected<void, CodigoDeWindows> borrado;
    // Only codes listed here get a text; mensaje() answers an empty string for any other code.
    std::map<CodigoDeWindows, std::string> mensajes = {{ACCESO_DENEGADO, "Access is denied."}};

    // Labels in call order, e.g. "EnumPrintersW(0)" then "EnumPrintersW(512)" for a size query
    // followed by a fetch with 512 bytes.
    std::vector<std::string> llamadas;
    std::string escrito;

    std::uint32_t tamano_de_impresoras() override {
        anotar("EnumPrintersW(0)");
        return tamano_impresoras;
    }
    std::expected<std::vector<RegistroDeImpresora>, CodigoDeWindows> enumerar_impresoras(
        std::uint32_t tamano) override {
        anotar(fmt::format("EnumPrintersW({})", tamano));
        return impresoras;
    }
    std::uint32_t tamano_de_predeterminada() override {
        anotar("GetDefaultPrinterW(0)");
        return tamano_predeterminada;
    }
    std::optional<std::u16string> impresora_predeterminada(std::uint32_t tamano) override {
        anotar(fmt::format("GetDefaultPrinterW({})", tamano));
        return predeterminada;
    }
    std::expected<Manejador, CodigoDeWindows> abrir(const std::u16string& nombre) override {
        anotar(fmt::format("OpenPrinterW({})", comun::utf8_con_reemplazo(nombre)));
        return apertura;
    }
    void cerrar(Manejador impresora) override {
        anotar("ClosePrinter");
        // Checks, without stopping the test, that the handle being closed is the one `apertura`
        // handed out.
        EXPECT_EQ(impresora, *apertura);
    }
    std::uint32_t tamano_del_driver(Manejador) override {
        anotar("GetPrinterDriverW(0)");
        return tamano_driver;
    }
    std::optional<std::uint32_t> atributos_del_driver(Manejador, std::uint32_t tamano) override {
        anotar(fmt::format("GetPrinterDriverW({})", tamano));
        return atributos_driver;
    }
    std::expected<std::uint32_t, CodigoDeWindows> empezar_documento(
        Manejador, const std::u16string& titulo, const std::u16string& tipo) override {
        anotar(fmt::format("StartDocPrinterW({}, {})", comun::utf8_con_reemplazo(titulo),
                           comun::utf8_con_reemplazo(tipo)));
        return documento;
    }
    std::expected<void, CodigoDeWindows> empezar_pagina(Manejador) override {
        anotar("StartPagePrinter");
        return pagina;
    }
    std::expected<std::uint32_t, CodigoDeWindows> escribir(Manejador,
                                                           std::string_view datos) override {
        anotar(fmt::format("WritePrinter({})", datos.size()));
        // The data is kept even when `escritura` makes the call report a short count or an error.
        escrito.append(datos);
        return escritura.value_or(static_cast<std::uint32_t>(datos.size()));
    }
    void terminar_pagina(Manejador) override { anotar("EndPagePrinter"); }
    std::expected<void, CodigoDeWindows> terminar_documento(Manejador) override {
        anotar("EndDocPrinter");
        return fin_del_documento;
    }
    std::uint32_t tamano_del_trabajo(Manejador, std::uint32_t trabajo) override {
        anotar(fmt::format("GetJobW({}, 0)", trabajo));
        // An empty queue answers size 0 and is left untouched.
        if (consultas.empty()) {
            return 0;
        }
        std::uint32_t tamano = consultas.front().first;
        // A zero size ends that poll without a fetch, so the entry is used up here. A nonzero size
        // stays at the front for estado_del_trabajo to read. E.g. queue {(0, none), (64, 5)}: the
        // first poll answers 0 and drops its entry; the second answers 64, then Status 5, and that
        // pair repeats from then on.
        if (tamano == 0) {
            siguiente_consulta();
        }
        return tamano;
    }
    std::optional<std::uint32_t> estado_del_trabajo(Manejador, std::uint32_t trabajo,
                                                    std::uint32_t tamano) override {
        anotar(fmt::format("GetJobW({}, {})", trabajo, tamano));
        // Reads the front without checking for an empty queue, so it depends on a size query just
        // before it having found an entry.
        auto estado = consultas.front().second;
        siguiente_consulta();
        return estado;
    }
    std::expected<void, CodigoDeWindows> borrar_trabajo(Manejador, std::uint32_t trabajo) override {
        anotar(fmt::format("SetJobW({}, JOB_CONTROL_DELETE)", trabajo));
        return borrado;
    }
    std::string mensaje(CodigoDeWindows codigo) override {
        auto texto = mensajes.find(codigo);
        return texto == mensajes.end() ? std::string() : texto->second;
    }

  private:
    void siguiente_consulta() {
        // Keeping the last entry is what makes later polls repeat it.
        if (consultas.size() > 1) {
            consultas.pop_front();
        }
    }
    void anotar(std::string llamada) { llamadas.push_back(std::move(llamada)); }
};

}  // namespace impresora::windows::pruebas
