#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace comun {

// A path as UTF-8 text for the page and the log. What in the path is not valid Unicode (bytes
// that are not UTF-8 here, unpaired UTF-16 surrogates on Windows) becomes U+FFFD; never fails.
std::string texto_de_ruta(const std::filesystem::path& ruta);

// UTF-8 text as a path. A path made from a plain std::string would read it in the Windows code
// page there; this reads it as UTF-8 on every system.
std::filesystem::path ruta_de_texto(std::string_view texto);

}  // namespace comun
