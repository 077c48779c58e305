// International domain names as UTS #46 converts them with the URL Standard's settings
// (nontransitional, CheckBidi and CheckJoiners on, no hyphen, STD3 or DNS length rules).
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

// Hosts that browsers open and the standard accepts: symbols and emoji, hyphens anywhere, empty
// labels and labels past DNS lengths, beside "xn--" labels or not.
TEST(UrlIdna, HostsQueLosNavegadoresAbren) {
    const std::string etiqueta_64(64, 'a');
    const std::string etiqueta_70(70, 'A');
    const std::pair<std::string, std::string> casos[] = {
        {"https://xn--ls8h.la/", "xn--ls8h.la"},
        {"https://xn--n3h.net/", "xn--n3h.net"},
        {"https://xn--i-7iq.ws/", "xn--i-7iq.ws"},
        {"https://xn--bcher-kva.de.-/", "xn--bcher-kva.de.-"},
        {"https://-x.xn--zca/", "-x.xn--zca"},
        {"https://x-.xn--zca/", "x-.xn--zca"},
        {"https://ab--c.xn--zca/", "ab--c.xn--zca"},
        {"https://x..xn--zca/", "x..xn--zca"},
        {"https://" + etiqueta_64 + ".xn--zca/", etiqueta_64 + ".xn--zca"},
        {"https://☃.example/", "xn--n3h.example"},
        {"https://%E2%98%83.example/", "xn--n3h.example"},
        {"https://💩.example/", "xn--ls8h.example"},
        {"https://ñ-.example/", "xn----qga.example"},
        {"https://ab--c.ß/", "ab--c.xn--zca"},
        {"https://" + etiqueta_70 + ".ñ/", std::string(70, 'a') + ".xn--ida"},
    };
    for (const auto& [entrada, host] : casos) {
        const auto url = Url::analizar(entrada);
        ASSERT_TRUE(url.has_value()) << entrada << ": " << url.error();
        EXPECT_EQ(url->host(), host) << entrada;
    }
}

// An "xn--" label must hold ASCII Punycode that decodes to a label with something beyond ASCII,
// and not to one that itself starts with "xn--".
TEST(UrlIdna, EtiquetasXnQueNoSonUnaEtiquetaInternacional) {
    const std::string_view entradas[] = {
        "https://xn--xn---jqa.example/",  // decodes to "xn--ñ"
        "https://XN--XN---JQA.example/", "https://ｘｎ--xn---jqa.example/",
        "https://xn--abc-.example/",  // decodes to "abc"
        "https://xn--zca-.example/",     "https://xn--.example/",
        "https://xn--ß.example/",        "https://xn--ls8h=.example/",
    };
    for (std::string_view entrada : entradas) {
        const auto url = Url::analizar(entrada);
        ASSERT_FALSE(url.has_value()) << entrada << " -> " << url->href();
        EXPECT_EQ(url.error(), "el dominio no se puede pasar a ASCII") << entrada;
    }
}

}  // namespace
