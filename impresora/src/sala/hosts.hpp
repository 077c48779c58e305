#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace impresora {

// The scheme and host of an address, as views into it, case unchanged.
struct EsquemaYHost {
    std::string_view esquema;
    std::string_view host;

    bool operator==(const EsquemaYHost&) const = default;
};

// Scheme and host without a full URL parser: the scheme is what stands before the first "://";
// the host is the authority (up to '/', '?' or '#') up to its first ':'. None without "://",
// with user information ('@' in the authority) or with an empty host.
std::optional<EsquemaYHost> host_de_url(std::string_view url);

// Whether a pairing address may receive the credential: "localhost" and "127.0.0.1" with any
// scheme; otherwise only "https" or "wss" (exactly) to a built-in host or a whole host of
// hosts_extra, hosts compared without regard to ASCII case.
bool host_permitido(std::string_view url, const std::vector<std::string>& hosts_extra);

}  // namespace impresora
