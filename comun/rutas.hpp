#pragma once

#include <filesystem>
#include <string>

namespace comun {

// A path as UTF-8 text for the page and the log. What in the path is not valid Unicode (bytes
// that are not UTF-8 here, unpaired UTF-16 surrogates on Windows) becomes U+FFFD; never fails.
std::string texto_de_ruta(const std::filesystem::path& ruta);

}  // namespace comun
