#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace comun::url {

// UTS #46 ToASCII of a domain, with the parameters the WHATWG URL Standard's domain to ASCII
// uses: nontransitional, CheckBidi and CheckJoiners on, CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength off. Called for every domain that is not plain ASCII without an "xn--" label.
// Gives the lower-case ASCII form ("xn--" labels for the international ones), or a Spanish error
// text. The forbidden code points and the empty result are the caller's to check.
std::expected<std::string, std::string> dominio_a_ascii_uts46(std::string_view dominio);

}  // namespace comun::url
