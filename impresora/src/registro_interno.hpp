#pragma once

// What the log writer needs of the operating system, and the sink itself for the module's own
// tests. Not for other modules: they log through registro.hpp.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "comun/candado.hpp"
#include "impresora/src/registro.hpp"

namespace impresora::detalle {

using SumideroDeRegistro = comun::Candado<std::optional<ArchivoDeRegistro>>;

// The process-wide log sink.
SumideroDeRegistro& sumidero_de_registro();

HoraLocal hora_local_del_sistema();

// Writes all of bytes, retrying interrupted writes; a write that fails otherwise or accepts
// nothing drops the rest.
void escribir_todo(int descriptor, std::string_view bytes);

void cerrar_descriptor(int descriptor);

std::expected<int, std::string> abrir_para_anexar(const std::filesystem::path& ruta);

}  // namespace impresora::detalle
