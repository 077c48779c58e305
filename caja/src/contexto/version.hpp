#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace caja::contexto {

// A version in the sense of Semantic Versioning 2.0.0. The pre-release and the build metadata are
// kept as written (dot-separated identifiers, without the leading "-" or "+"); empty when absent.
struct VersionSemantica {
    std::uint64_t mayor = 0;
    std::uint64_t menor = 0;
    std::uint64_t parche = 0;
    std::string previa;
    std::string compilacion;

    bool operator==(const VersionSemantica&) const = default;
};

// Reads texto by the Semantic Versioning 2.0.0 grammar: three numbers without leading zeros
// separated by ".", then optionally "-" and the pre-release, then optionally "+" and the build
// metadata, and nothing after that.
std::expected<VersionSemantica, std::string> analizar_version(std::string_view texto);

}  // namespace caja::contexto
