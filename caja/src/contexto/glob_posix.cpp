#include <fnmatch.h>

#include <string>

#include "caja/src/contexto/glob.hpp"

namespace caja::contexto {

bool coincide_glob(std::string_view patron, std::string_view texto) {
    // fnmatch reads C strings: a NUL inside would cut either text short and match what it should
    // not.
    if (patron.find('\0') != std::string_view::npos || texto.find('\0') != std::string_view::npos) {
        return false;
    }
    return fnmatch(std::string(patron).c_str(), std::string(texto).c_str(), 0) == 0;
}

}  // namespace caja::contexto
