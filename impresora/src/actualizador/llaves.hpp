#pragma once

#include <span>
#include <string_view>

namespace impresora::actualizador {

// The public keys that sign update manifests, in the order they are tried: a build setting
// (VORBEL_LLAVES_ACTUALIZACION), never read from a file at run time.
std::span<const std::string_view> llaves_del_programa();

}  // namespace impresora::actualizador
