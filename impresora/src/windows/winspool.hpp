#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/errores_win32.hpp"

// The Windows print spooler as the printer port calls it: one operation per spooler call, with
// the call's own arguments and results, so the port's code reads call by call and runs on any
// system (tests drive it through a fake that records the calls). A failed call returns its
// error as an HRESULT, read right after the call (codigo_de_windows).
namespace impresora::windows {

using comun::CodigoDeWindows;

// ERROR_INVALID_PRINTER_NAME as an HRESULT: Windows does not know the printer.
inline constexpr CodigoDeWindows NOMBRE_DE_IMPRESORA_INVALIDO = 0x80070709;
// PRINTER_DRIVER_XPS in DRIVER_INFO_8W's dwPrinterDriverAttributes.
inline constexpr std::uint32_t DRIVER_XPS = 0x2;

// A printer handle from OpenPrinterW.
using Manejador = void*;

// The members of one PRINTER_INFO_2W record that the printer list reads. A null pointer is none.
struct RegistroDeImpresora {
    std::optional<std::u16string> nombre;  // pPrinterName
    std::optional<std::u16string> driver;  // pDriverName
    std::optional<std::u16string> puerto;  // pPortName
    std::uint32_t atributos = 0;           // Attributes
    std::uint32_t estado = 0;              // Status
};

class Winspool {
  public:
    virtual ~Winspool() = default;

    // EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, null, 2) with no buffer: the
    // bytes it needs, whether the call itself succeeded or not.
    virtual std::uint32_t tamano_de_impresoras() = 0;
    // The same call with a zero-filled buffer of tamano bytes: the records in Windows' order.
    virtual std::expected<std::vector<RegistroDeImpresora>, CodigoDeWindows> enumerar_impresoras(
        std::uint32_t tamano) = 0;

    // GetDefaultPrinterW with no buffer: the characters it needs (0 when there is no default).
    virtual std::uint32_t tamano_de_predeterminada() = 0;
    // GetDefaultPrinterW with a zero-filled buffer of tamano units: the whole buffer; none when
    // the call fails.
    virtual std::optional<std::u16string> impresora_predeterminada(std::uint32_t tamano) = 0;

    // OpenPrinterW(nombre, &handle, no defaults): the default access.
    virtual std::expected<Manejador, CodigoDeWindows> abrir(const std::u16string& nombre) = 0;
    // ClosePrinter; its failure is of no use to anyone.
    virtual void cerrar(Manejador impresora) = 0;

    // GetPrinterDriverW(handle, null, 8) with no buffer: the bytes it needs.
    virtual std::uint32_t tamano_del_driver(Manejador impresora) = 0;
    // The same call with a buffer of tamano bytes: DRIVER_INFO_8W's dwPrinterDriverAttributes,
    // none when the call fails.
    virtual std::optional<std::uint32_t> atributos_del_driver(Manejador impresora,
                                                              std::uint32_t tamano) = 0;

    // StartDocPrinterW at level 1 with DOC_INFO_1W {titulo, no output file, tipo}: the job's
    // identifier (the call's 0 is the error).
    virtual std::expected<std::uint32_t, CodigoDeWindows> empezar_documento(
        Manejador impresora, const std::u16string& titulo, const std::u16string& tipo) = 0;
    virtual std::expected<void, CodigoDeWindows> empezar_pagina(Manejador impresora) = 0;
    // WritePrinter with the whole of datos in one call (its length as a 32-bit count): the count
    // of bytes written.
    virtual std::expected<std::uint32_t, CodigoDeWindows> escribir(Manejador impresora,
                                                                   std::string_view datos) = 0;
    // EndPagePrinter; nobody looks at its result.
    virtual void terminar_pagina(Manejador impresora) = 0;
    virtual std::expected<void, CodigoDeWindows> terminar_documento(Manejador impresora) = 0;

    // GetJobW(handle, trabajo, 1) with no buffer: the bytes it needs (0: the job cannot be
    // queried).
    virtual std::uint32_t tamano_del_trabajo(Manejador impresora, std::uint32_t trabajo) = 0;
    // The same call with a buffer of tamano bytes: JOB_INFO_1W's Status, none when it fails.
    virtual std::optional<std::uint32_t> estado_del_trabajo(Manejador impresora,
                                                            std::uint32_t trabajo,
                                                            std::uint32_t tamano) = 0;
    // SetJobW(handle, trabajo, 0, null, JOB_CONTROL_DELETE).
    virtual std::expected<void, CodigoDeWindows> borrar_trabajo(Manejador impresora,
                                                                std::uint32_t trabajo) = 0;

    // mensaje_de_windows: the system's text for a code, empty when it has none.
    virtual std::string mensaje(CodigoDeWindows codigo) = 0;
};

// Windows only: the system's spooler.
std::shared_ptr<Winspool> winspool_del_sistema();

}  // namespace impresora::windows
