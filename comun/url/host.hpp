#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace comun::url {

// The host parser of the WHATWG URL Standard, giving the host already serialised: a lower-case
// ASCII domain, a dotted-decimal IPv4 address, an IPv6 address in brackets in its compressed form,
// or an opaque host (es_opaco, for schemes that are not special). Failures give a Spanish text.
std::expected<std::string, std::string> analizar_host(std::string_view entrada, bool es_opaco);

}  // namespace comun::url
