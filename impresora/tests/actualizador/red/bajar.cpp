/*
 * Tests bajar against a local site run by SitioDeActualizaciones. bajar returns either the body or
 * an error text, and its second argument bounds the body size. It follows up to ten redirects.
 * Over HTTPS it accepts only the currently trusted root and refuses a redirect down to plain HTTP.
 */
#include "impresora/src/actualizador/red/bajar.hpp"

#include <gtest/gtest.h>

#include "impresora/tests/actualizador/red/sitio_de_actualizaciones.hpp"

namespace impresora::actualizador {
namespace {

using pruebas::SitioDeActualizaciones;

TEST(Bajar, PorHttpEnLaPropiaMaquina) {
    SitioDeActualizaciones sitio(nullptr);
    sitio.publicar("a", "contenido");
    // Both loopback names reach the site.
    for (std::string_view host : {"127.0.0.1", "localhost"}) {
        auto cuerpo = bajar(sitio.direccion(host) + "/a", 100);
        ASSERT_TRUE(cuerpo) << cuerpo.error();
        EXPECT_EQ(*cuerpo, "contenido");
    }
    const std::string falta = sitio.direccion() + "/falta";
    // The error text is "No se pudo bajar <url>: " followed by the transfer error.
    EXPECT_EQ(bajar(falta, 100).error(),
              "No se pudo bajar " + falta + ": The requested URL returned error: 404");
    // "contenido" is 9 bytes, so a limit of 9 fails because the body reaches it. The limit of 10
    // below passes, so a body must stay strictly under the limit.
    EXPECT_EQ(bajar(sitio.direccion() + "/a", 9).error(),
              "No se pudo leer " + sitio.direccion() + "/a: el cuerpo llega a 9 bytes");
    EXPECT_EQ(*bajar(sitio.direccion() + "/a", 10), "contenido");
}

TEST(Bajar, SigueHastaDiezRedirecciones) {
    SitioDeActualizaciones sitio(nullptr);
    sitio.publicar("r0", "llegó");
    // r1 to r11 each redirect to the one below, ending at r0. Fetching r10 takes ten hops and r11
    // takes eleven.
    for (int i = 1; i <= 11; ++i) {
        sitio.redirigir(fmt::format("r{}", i), fmt::format("/r{}", i - 1));
    }
    EXPECT_EQ(*bajar(sitio.direccion() + "/r10", 100), "llegó");
    auto once = bajar(sitio.direccion() + "/r11", 100);
    ASSERT_FALSE(once);
    // Only the prefix is checked, because the rest of the message comes from the transfer layer.
    EXPECT_TRUE(once.error().starts_with("No se pudo bajar " + sitio.direccion() + "/r11: "))
        << once.error();
}

TEST(Bajar, PorHttpsSoloConfiaEnLaAutoridadYNoBajaAHttp) {
    impresora::pruebas::AutoridadDePrueba autoridad;
    SitioDeActualizaciones sitio(&autoridad);
    SitioDeActualizaciones plano(nullptr);
    sitio.publicar("a", "seguro");
    plano.publicar("a", "plano");
    sitio.redirigir("a-plano", plano.direccion() + "/a");
    {
        // Within this block only another authority's root is trusted, so the site's certificate
        // must be refused.
        impresora::pruebas::AutoridadDePrueba otra;
        impresora::pruebas::ConfianzaDePrueba confianza(otra.certificado_raiz());
        auto desconocida = bajar(sitio.direccion() + "/a", 100);
        ASSERT_FALSE(desconocida);
        EXPECT_TRUE(desconocida.error().starts_with("No se pudo bajar ")) << desconocida.error();
    }
    impresora::pruebas::ConfianzaDePrueba confianza(autoridad.certificado_raiz());
    EXPECT_EQ(*bajar(sitio.direccion() + "/a", 100), "seguro");
    // a-plano redirects from the HTTPS site to the plain one.
    auto a_http = bajar(sitio.direccion() + "/a-plano", 100);
    ASSERT_FALSE(a_http);
    EXPECT_TRUE(a_http.error().starts_with("No se pudo bajar ")) << a_http.error();
    // The redirect was refused before any request reached the plain site.
    EXPECT_TRUE(plano.pedidos().empty());
}

}  // namespace
}  // namespace impresora::actualizador
