/*
 * Tests the parser of absolute addresses in two ways. Each table case is parsed and every accessor
 * of the result is compared with the expected part. A separate list of malformed inputs must all
 * be refused. Cases rely on the defaults of Caso, so a field left out means no stored port, no
 * effective port, an empty path, no query or fragment, origin "null" and empty credentials.
 */
#include "comun/url/url.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using comun::Url;

// What one address must parse into, part by part.
struct Caso {
    std::string_view entrada;
    std::string_view href;
    std::string_view esquema;
    // An empty optional means the address has no host at all, as with the opaque paths of about,
    // mailto and tel.
    std::optional<std::string_view> host;
    std::optional<std::uint16_t> puerto = std::nullopt;
    // The port the address really uses, defaults included, so 443 for https with no port written.
    std::optional<std::uint16_t> efectivo = std::nullopt;
    std::string_view ruta = "";
    std::optional<std::string_view> consulta = std::nullopt;
    std::optional<std::string_view> fragmento = std::nullopt;
    // The serialized origin. Cases without a host keep the "null" default.
    std::string_view origen = "null";
    std::string_view usuario = "";
    std::string_view contrasena = "";
};

// ASSERT ends this case at a refusal, printing the parser's error, so the dereferences below only
// run on a parsed address.
void comprobar(const Caso& caso) {
    // Every failure is labelled with its input, since all cases run inside one loop.
    SCOPED_TRACE(std::string(caso.entrada));
    const auto url = Url::analizar(caso.entrada);
    ASSERT_TRUE(url.has_value()) << url.error();
    EXPECT_EQ(url->href(), caso.href);
    EXPECT_EQ(url->esquema(), caso.esquema);
    EXPECT_EQ(url->usuario(), caso.usuario);
    EXPECT_EQ(url->contrasena(), caso.contrasena);
    EXPECT_EQ(url->host(), caso.host);
    EXPECT_EQ(url->puerto(), caso.puerto);
    EXPECT_EQ(url->puerto_efectivo(), caso.efectivo);
    EXPECT_EQ(url->ruta(), caso.ruta);
    EXPECT_EQ(url->consulta(), caso.consulta);
    EXPECT_EQ(url->fragmento(), caso.fragmento);
    EXPECT_EQ(url->origen(), caso.origen);
}

// The forms the navigation rules, the origin keys and the storage names lean on.
TEST(Url, LasFormasEnQueSeApoyaLaCaja) {
    // The cases cover a dropped default port, case folding of scheme and host, a non-ASCII host in
    // Punycode, opaque paths keeping query and fragment, and an IPv6 host keeping its brackets
    // with a non-default port.
    const Caso casos[] = {
        {.entrada = "https://host:443/",
         .href = "https://host/",
         .esquema = "https",
         .host = "host",
         .efectivo = 443,
         .ruta = "/",
         .origen = "https://host"},
        {.entrada = "HTTPS://Host.Example/",
         .href = "https://host.example/",
         .esquema = "https",
         .host = "host.example",
         .efectivo = 443,
         .ruta = "/",
         .origen = "https://host.example"},
        {.entrada = "about:blank?x#y",
         .href = "about:blank?x#y",
         .esquema = "about",
         .host = std::nullopt,
         .ruta = "blank",
         .consulta = "x",
         .fragmento = "y"},
        {.entrada = "mailto:a@b",
         .href = "mailto:a@b",
         .esquema = "mailto",
         .host = std::nullopt,
         .ruta = "a@b"},
        {.entrada = "tel:+5215512345678",
         .href = "tel:+5215512345678",
         .esquema = "tel",
         .host = std::nullopt,
         .ruta = "+5215512345678"},
        {.entrada = "https://mañana.example/pago",
         .href = "https://xn--maana-pta.example/pago",
         .esquema = "https",
         .host = "xn--maana-pta.example",
         .efectivo = 443,
         .ruta = "/pago",
         .origen = "https://xn--maana-pta.example"},
        {.entrada = "https://[::1]:8443/",
         .href = "https://[::1]:8443/",
         .esquema = "https",
         .host = "[::1]",
         .puerto = 8443,
         .efectivo = 8443,
         .ruta = "/",
         .origen = "https://[::1]:8443"},
    };
    for (const Caso& caso : casos) {
        comprobar(caso);
    }
}

TEST(Url, RechazaLoQueNoEsUnaDireccionAbsoluta) {
    const std::string_view entradas[] = {
        "",                   // nothing at all
        "pos.example.com/a",  // no scheme
        "/ruta/relativa",     // a relative reference
        "http://",            // special scheme without host
        "http://a b/",        // forbidden host code point
        "http://1.2.3.4.5",   // too many IPv4 parts
        "http://[1::1::1]/",  // two "::"
        "http://a:65536/",    // port above 65535
    };
    for (std::string_view entrada : entradas) {
        // Each input must give an error, not a value; the input is printed to show which one
        // parsed.
        EXPECT_FALSE(Url::analizar(entrada).has_value()) << entrada;
    }
}

}  // namespace
