#include <windows.h>
// after windows.h
#include <winspool.h>

#include "impresora/src/windows/winspool.hpp"

namespace impresora::windows {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

constexpr DWORD LOCALES_Y_CONECTADAS = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;

// A zero-filled buffer of at least bytes bytes, aligned for the spooler's records.
class Bufer {
  public:
    explicit Bufer(std::uint32_t bytes) : palabras_((std::size_t{bytes} + 7) / 8) {}
    BYTE* datos() { return reinterpret_cast<BYTE*>(palabras_.data()); }

    template <class Registro>
    const Registro* como() const {
        return reinterpret_cast<const Registro*>(palabras_.data());
    }

  private:
    std::vector<std::uint64_t> palabras_;
};

HANDLE como_handle(Manejador impresora) {
    return static_cast<HANDLE>(impresora);
}

wchar_t* ancho(std::u16string& texto) {
    return reinterpret_cast<wchar_t*>(texto.data());
}

std::optional<std::u16string> copiar(const wchar_t* texto) {
    if (texto == nullptr) {
        return std::nullopt;
    }
    return std::u16string(reinterpret_cast<const char16_t*>(texto));
}

class WinspoolDelSistema final : public Winspool {
  public:
    std::uint32_t tamano_de_impresoras() override {
        DWORD necesario = 0;
        DWORD devueltos = 0;
        EnumPrintersW(LOCALES_Y_CONECTADAS, nullptr, 2, nullptr, 0, &necesario, &devueltos);
        return necesario;
    }

    std::expected<std::vector<RegistroDeImpresora>, CodigoDeWindows> enumerar_impresoras(
        std::uint32_t tamano) override {
        Bufer bufer(tamano);
        DWORD necesario = 0;
        DWORD devueltos = 0;
        if (!EnumPrintersW(LOCALES_Y_CONECTADAS, nullptr, 2, bufer.datos(), tamano, &necesario,
                           &devueltos)) {
            return std::unexpected(comun::codigo_de_windows());
        }
        const auto* informacion = bufer.como<PRINTER_INFO_2W>();
        std::vector<RegistroDeImpresora> registros;
        registros.reserve(devueltos);
        for (DWORD i = 0; i < devueltos; ++i) {
            const PRINTER_INFO_2W& una = informacion[i];
            registros.push_back({.nombre = copiar(una.pPrinterName),
                                 .driver = copiar(una.pDriverName),
                                 .puerto = copiar(una.pPortName),
                                 .atributos = una.Attributes,
                                 .estado = una.Status});
        }
        return registros;
    }

    std::uint32_t tamano_de_predeterminada() override {
        DWORD caracteres = 0;
        GetDefaultPrinterW(nullptr, &caracteres);
        return caracteres;
    }

    std::optional<std::u16string> impresora_predeterminada(std::uint32_t tamano) override {
        std::u16string nombre(tamano, u'\0');
        DWORD caracteres = tamano;
        if (!GetDefaultPrinterW(ancho(nombre), &caracteres)) {
            return std::nullopt;
        }
        return nombre;
    }

    std::expected<Manejador, CodigoDeWindows> abrir(const std::u16string& nombre) override {
        std::u16string copia = nombre;
        HANDLE impresora = nullptr;
        if (!OpenPrinterW(ancho(copia), &impresora, nullptr)) {
            return std::unexpected(comun::codigo_de_windows());
        }
        return impresora;
    }

    void cerrar(Manejador impresora) override { ClosePrinter(como_handle(impresora)); }

    std::uint32_t tamano_del_driver(Manejador impresora) override {
        DWORD necesario = 0;
        GetPrinterDriverW(como_handle(impresora), nullptr, 8, nullptr, 0, &necesario);
        return necesario;
    }

    std::optional<std::uint32_t> atributos_del_driver(Manejador impresora,
                                                      std::uint32_t tamano) override {
        Bufer bufer(tamano);
        DWORD necesario = tamano;
        if (!GetPrinterDriverW(como_handle(impresora), nullptr, 8, bufer.datos(), tamano,
                               &necesario)) {
            return std::nullopt;
        }
        return bufer.como<DRIVER_INFO_8W>()->dwPrinterDriverAttributes;
    }

    std::expected<std::uint32_t, CodigoDeWindows> empezar_documento(
        Manejador impresora, const std::u16string& titulo, const std::u16string& tipo) override {
        std::u16string nombre_del_documento = titulo;
        std::u16string tipo_de_datos = tipo;
        DOC_INFO_1W documento{.pDocName = ancho(nombre_del_documento),
                              .pOutputFile = nullptr,
                              .pDatatype = ancho(tipo_de_datos)};
        DWORD trabajo =
            StartDocPrinterW(como_handle(impresora), 1, reinterpret_cast<BYTE*>(&documento));
        if (trabajo == 0) {
            return std::unexpected(comun::codigo_de_windows());
        }
        return trabajo;
    }

    std::expected<void, CodigoDeWindows> empezar_pagina(Manejador impresora) override {
        if (!StartPagePrinter(como_handle(impresora))) {
            return std::unexpected(comun::codigo_de_windows());
        }
        return {};
    }

    std::expected<std::uint32_t, CodigoDeWindows> escribir(Manejador impresora,
                                                           std::string_view datos) override {
        DWORD escritos = 0;
        if (!WritePrinter(como_handle(impresora), const_cast<char*>(datos.data()),
                          static_cast<DWORD>(datos.size()), &escritos)) {
            return std::unexpected(comun::codigo_de_windows());
        }
        return escritos;
    }

    void terminar_pagina(Manejador impresora) override { EndPagePrinter(como_handle(impresora)); }

    std::expected<void, CodigoDeWindows> terminar_documento(Manejador impresora) override {
        if (!EndDocPrinter(como_handle(impresora))) {
            return std::unexpected(comun::codigo_de_windows());
        }
        return {};
    }

    std::uint32_t tamano_del_trabajo(Manejador impresora, std::uint32_t trabajo) override {
        DWORD necesario = 0;
        GetJobW(como_handle(impresora), trabajo, 1, nullptr, 0, &necesario);
        return necesario;
    }

    std::optional<std::uint32_t> estado_del_trabajo(Manejador impresora, std::uint32_t trabajo,
                                                    std::uint32_t tamano) override {
        Bufer bufer(tamano);
        DWORD necesario = tamano;
        if (!GetJobW(como_handle(impresora), trabajo, 1, bufer.datos(), tamano, &necesario)) {
            return std::nullopt;
        }
        return bufer.como<JOB_INFO_1W>()->Status;
    }

    std::expected<void, CodigoDeWindows> borrar_trabajo(Manejador impresora,
                                                        std::uint32_t trabajo) override {
        if (!SetJobW(como_handle(impresora), trabajo, 0, nullptr, JOB_CONTROL_DELETE)) {
            return std::unexpected(comun::codigo_de_windows());
        }
        return {};
    }

    std::string mensaje(CodigoDeWindows codigo) override {
        return comun::mensaje_de_windows(codigo);
    }
};

}  // namespace

std::shared_ptr<Winspool> winspool_del_sistema() {
    static const std::shared_ptr<Winspool> cola = std::make_shared<WinspoolDelSistema>();
    return cola;
}

}  // namespace impresora::windows
