/*
 * Runs the start-up's first steps: resolves and creates the data folder, rotates and opens the
 * log, and chains the panic hook. The folder must come before the log, because the log goes inside
 * it.
 */
#include "caja/src/registro_de_arranque.hpp"

#include <system_error>

#include "comun/carpetas.hpp"
#include "comun/panico.hpp"
#include "impresora/src/registro.hpp"

namespace caja {

std::expected<std::filesystem::path, std::string> preparar_carpeta_de_datos() {
    auto propia = comun::carpeta_de_datos_del_usuario("VorbelCaja");
    if (!propia) {
        return std::unexpected("No se pudo preparar la carpeta de datos: " + propia.error());
    }
    impresora::fijar_carpeta_de_datos(std::move(*propia));
    std::filesystem::path carpeta = impresora::carpeta_de_datos();
    (void)comun::crear_carpetas(carpeta);
    return carpeta;
}

void abrir_registro(const std::filesystem::path& carpeta) {
    const std::filesystem::path registro = carpeta / "registro.log";
    std::error_code error;
    std::uintmax_t tamano = std::filesystem::file_size(registro, error);
    // A missing file fails file_size and skips rotation. At 1'048'577 bytes the log rotates; at
    // exactly 1'048'576 it does not.
    if (!error && tamano > TAMANO_DE_ROTACION) {
        // A rename that fails leaves the log growing, which beats losing it.
        std::filesystem::rename(registro, carpeta / "registro.anterior.log", error);
    }
    auto archivo = impresora::ArchivoDeRegistro::abrir_para_anexar(registro);
    // When opening fails, an empty optional is installed, which leaves the log with no file.
    std::optional<impresora::ArchivoDeRegistro> abierto;
    if (archivo) {
        abierto.emplace(std::move(*archivo));
    }
    impresora::instalar_archivo_de_registro(std::move(abierto));
}

void instalar_gancho_de_panico() {
    // The current hook is wrapped rather than replaced, so it still reports after the panic is
    // logged.
    comun::instalar_gancho(impresora::gancho_de_panico(comun::gancho_actual()));
    comun::encaminar_terminate();
}

}  // namespace caja
