// International domain names as libidn2 converts them (UTS #46, nontransitional), and the places
// where it is stricter than the standard: those names are refused, never guessed at.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "comun/url/url.hpp"

namespace {

using comun::Url;

TEST(UrlIdna, DominiosInternacionalesEnSuFormaAscii) {
    const std::pair<std::string_view, std::string_view> casos[] = {
        {"https://faß.example/", "xn--fa-hia.example"},          // nontransitional: ß stays
        {"https://σίσυφος.example/", "xn--kxa6ajbbmh.example"},  // final sigma stays too
        {"https://ΣΊΣΥΦΟΣ.example/", "xn--kxa6akbbkh.example"},
        {"https://Ñ.example/", "xn--ida.example"},
        {"https://ñ。example/", "xn--ida.example"},
        {"https://ñ．example．/", "xn--ida.example."},
        {"https://ａｂｃ.ñ/", "abc.xn--ida"},
        {"https://%EF%BC%A1.ñ/", "a.xn--ida"},
        {"https://xn--nxa.ñ/", "xn--nxa.xn--ida"},
        {"https://\xef\xbb\xbfñ.example/", "xn--ida.example"},  // a BOM maps to nothing
        {"https://שלום.example/", "xn--9dbne9b.example"},
        {"http://①.②.③.④/", "1.2.3.4"},  // becomes digits, then an IPv4 address
        {"sc://ñ/", "%C3%B1"},           // opaque hosts are only percent-encoded
    };
    for (const auto& [entrada, host] : casos) {
        const auto url = Url::analizar(entrada);
        ASSERT_TRUE(url.has_value()) << entrada << ": " << url.error();
        EXPECT_EQ(url->host(), host) << entrada;
    }
}

TEST(UrlIdna, RechazaLoQueUts46Rechaza) {
    const std::string_view entradas[] = {
        "https://xn--a.ñ/",  // Punycode that decodes to a control character
        "https://a\xe2\x80\x8d"
        "b.ñ/",                     // a zero width joiner out of context
        "https://aש.example/",      // mixed directions in one label
        "https://%FF.ñ/",           // not UTF-8 once decoded
        "https://\xef\xbf\xbd.ñ/",  // U+FFFD
        "https://ñ.1/",             // ends in a number that is not an IPv4 address
    };
    for (std::string_view entrada : entradas) {
        EXPECT_FALSE(Url::analizar(entrada).has_value()) << entrada;
    }
    // A soft hyphen maps to nothing, which leaves no host at all.
    const auto vacio = Url::analizar("http://%C2%AD/");
    ASSERT_FALSE(vacio.has_value());
    EXPECT_EQ(vacio.error(), "el host queda vacío");
}

// The standard would accept these; libidn2 follows IDNA2008 on top of UTS #46 and refuses them.
TEST(UrlIdna, MasEstrictoQueElEstandar) {
    const std::string_view entradas[] = {
        "https://☃.net/",
        "https://💩.example/",
        "https://ñ-.example/",
    };
    for (std::string_view entrada : entradas) {
        const auto url = Url::analizar(entrada);
        ASSERT_FALSE(url.has_value()) << entrada << " -> " << url->href();
        EXPECT_TRUE(url.error().starts_with("el dominio no se puede pasar a ASCII: "))
            << url.error();
    }
    // Lengths only count against names with non-ASCII letters; an ASCII name is only lowered.
    const std::string etiqueta(70, 'A');
    EXPECT_FALSE(Url::analizar("https://" + etiqueta + ".ñ/").has_value());
    const auto ascii = Url::analizar("https://" + etiqueta + ".example/");
    ASSERT_TRUE(ascii.has_value());
    EXPECT_EQ(ascii->host(), std::string(70, 'a') + ".example");
}

}  // namespace
