// The manifest keys of one build. The library built from this file is chosen at link time, so
// the tests can link a build that trusts the test keys while the program trusts the maker's.
#include "impresora/src/actualizador/llaves.hpp"

namespace impresora::actualizador {

namespace {
constexpr std::string_view LLAVES[] = {VORBEL_LLAVE_ACTUALIZACION_1, VORBEL_LLAVE_ACTUALIZACION_2};
}  // namespace

std::span<const std::string_view> llaves_del_programa() {
    return LLAVES;
}

}  // namespace impresora::actualizador
