#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace comun::url {

// UTS #46 ToASCII of a domain that holds non-ASCII code points, with the parameters the WHATWG URL
// Standard's host parser uses: nontransitional, CheckBidi and CheckJoiners on, CheckHyphens,
// UseSTD3ASCIIRules and VerifyDnsLength off. Gives the lower-case ASCII form ("xn--" labels for
// the international ones), or a Spanish error text.
//
// Where the platform's IDNA library is stricter than UTS #46 the domain is refused, never
// guessed at; each implementation file says where.
std::expected<std::string, std::string> dominio_a_ascii_unicode(std::string_view dominio);

}  // namespace comun::url
