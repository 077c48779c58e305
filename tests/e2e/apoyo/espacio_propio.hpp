#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace caja::entera {

// The whole program opens the point of sale at its built-in https address. To serve that address
// from the test itself, each test process lives in a network and mount namespace of its own: only
// its loopback exists, the point of sale's hosts resolve to 127.0.0.1 there, and the test's own
// certificate authority is trusted there. Nothing outside the process sees any of it, so test
// processes run side by side, each with its own server on port 443.
//
// Must run before the process starts any thread. Throws, saying why, when the namespaces cannot
// be had (they need root).
void entrar_en_un_espacio_propio(const std::vector<std::string>& hosts,
                                 const std::filesystem::path& certificado_de_la_autoridad,
                                 const std::filesystem::path& carpeta);

}  // namespace caja::entera
