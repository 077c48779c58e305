/*
 * Tests the host rules for the sala. The built-in API host must come from the point-of-sale URL,
 * and every built-in host must be lower case. host_de_url splits a URL into scheme and host, drops
 * port, path, query and fragment, and refuses user info or an empty host. host_permitido accepts
 * exact known hosts over https or wss, loopback hosts on any scheme, and hosts from a caller's
 * extra list matched without regard to case.
 */
#include "impresora/src/sala/hosts.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "comun/hosts.hpp"
#include "comun/url/url.hpp"

namespace {

using impresora::EsquemaYHost;
using impresora::host_de_url;
using impresora::host_permitido;

// The API host follows from the point of sale the build is for; the lookup lowers the host it
// is asked about, so every built-in host must already be lower case.
TEST(HostsDeSala, ElDeLaApiSigueALaCajaYTodosVanEnMinusculas) {
    auto caja = comun::Url::analizar(comun::hosts::URL_CAJA);
    // Stops the test when the URL has no host, so the dereferences below hold.
    ASSERT_TRUE(caja.has_value() && caja->host().has_value());
    EXPECT_EQ(comun::hosts::HOST_CAJA, *caja->host());
    // The API host is the caja host with an "api." prefix, so both move together when the build's
    // point of sale changes.
    EXPECT_EQ(comun::hosts::HOST_API, "api." + *caja->host());
    for (std::string_view host : comun::hosts::HOSTS_DE_SALA) {
        EXPECT_FALSE(host.empty());
        for (char c : host) {
            // Only ASCII A to Z counts as upper case here; streaming the host names the offending
            // entry in the failure.
            EXPECT_FALSE(c >= 'A' && c <= 'Z') << host;
        }
    }
}

TEST(HostDeUrl, EsquemaYHostSinPuertoNiRuta) {
    struct Caso {
        std::string url;
        std::optional<EsquemaYHost> partes;
    };
    // nullopt means the URL is refused. The scheme is kept as written ("HTTPS"), an '@' after the
    // path, query or fragment is not user info, the host ends at its first colon ("h:1:2"), an
    // empty scheme passes, and a single slash after the colon is refused.
    const Caso casos[] = {
        {"https://api.pos.example.com", EsquemaYHost{"https", "api.pos.example.com"}},
        {"wss://Sala.Example.com:8443/v1?x=1#f", EsquemaYHost{"wss", "Sala.Example.com"}},
        {"HTTPS://h/ruta@otra", EsquemaYHost{"HTTPS", "h"}},
        {"https://h?correo=a@b", EsquemaYHost{"https", "h"}},
        {"https://h#a@b", EsquemaYHost{"https", "h"}},
        {"x://h:1:2", EsquemaYHost{"x", "h"}},
        {"://h", EsquemaYHost{"", "h"}},
        {"https://usuario@h", std::nullopt},
        {"https://usuario:clave@h/", std::nullopt},
        {"https://", std::nullopt},
        {"https://:443/", std::nullopt},
        {"https:/h", std::nullopt},
        {"h", std::nullopt},
        {"", std::nullopt},
    };
    for (const Caso& caso : casos) {
        // Equal optionals need both empty, or both holding equal parts.
        EXPECT_EQ(host_de_url(caso.url), caso.partes) << caso.url;
    }
}

TEST(HostPermitido, SoloHostsConocidosPorHttpsOWss) {
    // The mixed-case first entry shows that extra hosts match whatever their case.
    const std::vector<std::string> extra = {"Tienda.Example.Org", "otra.example.org"};
    const std::string api(comun::hosts::HOST_API);
    std::string api_en_mayusculas = api;
    for (char& c : api_en_mayusculas) {
        // The cast through unsigned char keeps negative char values out of std::toupper, which is
        // undefined for them.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    struct Caso {
        std::string url;
        bool permitido;
    };
    // Upper-case hosts pass but an upper-case scheme does not. Subdomains and suffixes of the API
    // host fail, so matching is exact. User info before the host fails, while an '@' in the path
    // does not. Loopback hosts pass on any scheme, and a bare host with no scheme fails.
    const Caso casos[] = {
        {"https://" + api, true},
        {"wss://salas.relevo.example.com/v1", true},
        {"https://" + api_en_mayusculas + ":8443/x", true},
        {"wss://salas-de-pruebas.example.net", true},
        {"https://api-pruebas.example.net", true},
        {"https://api-pruebas-7f3k2.hospedaje-ajeno.example.net", true},
        {"HTTPS://" + api, false},
        {"http://" + api, false},
        {"ws://salas.relevo.example.com", false},
        {"https://x." + api, false},
        {"https://" + api + ".mal.example", false},
        {"https://usuario@" + api, false},
        {"https://" + api + "/ruta@mal.example", true},
        {"https://tienda.example.org", true},
        {"wss://OTRA.example.org:9", true},
        {"http://tienda.example.org", false},
        {"https://sub.tienda.example.org", false},
        {"https://tienda.example", false},
        {"http://localhost:8080", true},
        {"ws://127.0.0.1:9000/sala", true},
        {"algo://LOCALHOST", true},
        {"http://localhost.example.com", false},
        {api, false},
        {"https://", false},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(host_permitido(caso.url, extra), caso.permitido) << caso.url;
    }
    // With an empty extra list the same host is refused, so it is not a built-in host.
    EXPECT_FALSE(host_permitido("https://tienda.example.org", {}));
}

}  // namespace
