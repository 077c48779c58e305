#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace comun::url {

// UTS #46 ToASCII of a domain with non-ASCII or "xn--" labels, with the parameters the WHATWG URL
// Standard sets for its host parser: nontransitional, CheckBidi and CheckJoiners on, CheckHyphens,
// UseSTD3ASCIIRules and VerifyDnsLength off. Gives the lower-case ASCII form, or a Spanish error.
std::expected<std::string, std::string> dominio_a_ascii_unicode(std::string_view dominio);

}  // namespace comun::url
