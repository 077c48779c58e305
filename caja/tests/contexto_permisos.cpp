/*
 * Checks the rules that decide which command a page may call in which window. The application's
 * authority is run against a table of calls. Only mensaje, in the window labelled caja, passes,
 * and only from the production origin, the development origin or the program's own page. Further
 * tests cover a deny beating an allow, when a capability fails to resolve, and how origin and
 * window patterns compile and match.
 */
#include <gtest/gtest.h>

#include <string>

#include "caja/src/contexto/patrones.hpp"
#include "caja/src/contexto/permisos.hpp"

namespace caja::contexto {
namespace {

struct Llamada {
    std::string comando;
    std::string ventana;
    std::optional<std::string> url;  // none: the local page
    bool permitida;
};

// No URL stands for the program's own page; any text, even empty or unparsable, goes through as a
// document address.
Llamador llamador_de(const Llamada& llamada) {
    if (!llamada.url) {
        return PaginaLocal{};
    }
    return DocumentoEn{*llamada.url};
}

class PermisosDeLaAplicacion : public ::testing::Test {
  protected:
    // A failed ASSERT in SetUp stops the test before its body; the host is kept so the table can
    // build look-alikes of it.
    void SetUp() override {
        std::expected<std::string, std::string> origen = origen_de_produccion();
        ASSERT_TRUE(origen.has_value()) << origen.error();
        produccion = *origen;
        std::expected<comun::Url, std::string> url = comun::Url::analizar(produccion);
        ASSERT_TRUE(url.has_value());
        host = *url->host();
    }

    std::string produccion;
    std::string host;
};

TEST_F(PermisosDeLaAplicacion, SoloMensajeEnLaVentanaCajaDesdeLasTresProcedencias) {
    std::expected<AutoridadDePermisos, std::string> autoridad = autoridad_de_la_aplicacion();
    ASSERT_TRUE(autoridad.has_value()) << autoridad.error();
    const std::string desarrollo(origen_de_desarrollo);
    // The production origin matches with any path, query or fragment, with its default port 443
    // written out and with the scheme in capitals. Another scheme or port, a subdomain, a host
    // that merely contains this one, and blob, about and data addresses do not match.
    const Llamada casos[] = {
        // Every page of the production origin.
        {"mensaje", "caja", produccion, true},
        {"mensaje", "caja", produccion + "/", true},
        {"mensaje", "caja", produccion + "/ventas/nueva?mesa=3&x=%20#cobro", true},
        {"mensaje", "caja", produccion + ":443/ventas", true},
        {"mensaje", "caja", "HTTPS://" + host + "/", true},
        // Every page of the development origin.
        {"mensaje", "caja", desarrollo + "/", true},
        {"mensaje", "caja", desarrollo + "/prueba?a=1#b", true},
        // The program's own page.
        {"mensaje", "caja", std::nullopt, true},
        // The same host by another scheme or port is another origin.
        {"mensaje", "caja", "http://" + host + "/", false},
        {"mensaje", "caja", "wss://" + host + "/", false},
        {"mensaje", "caja", produccion + ":8443/", false},
        {"mensaje", "caja", "http://vorbel.nube.example/", false},
        // Other origins, look-alikes included.
        {"mensaje", "caja", "https://pagos.example.net/checkout", false},
        {"mensaje", "caja", "https://" + host + ".ataque.example/", false},
        {"mensaje", "caja", "https://x" + host + "/", false},
        {"mensaje", "caja", "https://sub." + host + "/", false},
        {"mensaje", "caja", "blob:" + produccion + "/6f1c", false},
        {"mensaje", "caja", "about:blank", false},
        {"mensaje", "caja", "data:text/html,hola", false},
        {"mensaje", "caja", "no es una dirección", false},
        {"mensaje", "caja", "", false},
        // Any other window label.
        {"mensaje", "Caja", produccion + "/", false},
        {"mensaje", "caja2", produccion + "/", false},
        {"mensaje", "", produccion + "/", false},
        {"mensaje", "caja ", std::nullopt, false},
        {"mensaje", std::string("caja\0x", 6), std::nullopt, false},
        {"mensaje", "*", desarrollo + "/", false},
        // Any other command, from any caller.
        {"Mensaje", "caja", produccion + "/", false},
        {"mensaje ", "caja", produccion + "/", false},
        {"plugin:window|close", "caja", produccion + "/", false},
        {"plugin:event|listen", "caja", std::nullopt, false},
        {"", "caja", desarrollo + "/", false},
    };
    // Label and command must match exactly: a capital, a trailing space, a literal * and a label
    // carrying a NUL, kept by the length-6 constructor, are all refused.
    for (const Llamada& caso : casos) {
        EXPECT_EQ(autoridad->permite(caso.comando, caso.ventana, llamador_de(caso)), caso.permitida)
            << caso.comando << " | " << caso.ventana << " | " << caso.url.value_or("(local)");
    }
}

// Only the program's own manifest, under its key; an empty set below shows that resolution needs
// it.
Manifiestos con_manifiesto_propio() {
    Manifiestos manifiestos;
    manifiestos.emplace(clave_del_manifiesto_propio, manifiesto_propio());
    return manifiestos;
}

TEST(Permisos, UnPermisoQueNiegaPuedeMasQueUnoQuePermite) {
    Capacidad capacidad = capacidad_caja_remota("https://a.example");
    // The deny added to the same capability wins over its allow, for the program's page as much as
    // for the allowed origin.
    capacidad.permisos.push_back("deny-mensaje");
    std::expected<AutoridadDePermisos, std::string> autoridad =
        resolver_capacidad(capacidad, con_manifiesto_propio());
    ASSERT_TRUE(autoridad.has_value()) << autoridad.error();
    EXPECT_FALSE(autoridad->permite("mensaje", "caja", PaginaLocal{}));
    EXPECT_FALSE(autoridad->permite("mensaje", "caja", DocumentoEn{"https://a.example/"}));
}

TEST(Permisos, LaCapacidadSeResuelveSoloConPermisosYOrigenesValidos) {
    Capacidad desconocido = capacidad_caja_remota("https://a.example");
    desconocido.permisos = {"allow-todo"};
    // An unknown permission is named in the error; with no manifests, or with an origin that
    // carries a path, resolution fails too.
    EXPECT_EQ(resolver_capacidad(desconocido, con_manifiesto_propio()).error(),
              "la capacidad \"caja-remota\" pide un permiso desconocido: allow-todo");
    EXPECT_FALSE(resolver_capacidad(capacidad_caja_remota("https://a.example"), {}).has_value());
    EXPECT_FALSE(
        resolver_capacidad(capacidad_caja_remota("https://a.example/caja"), con_manifiesto_propio())
            .has_value());
}

TEST(Patrones, ElOrigenSoloAdmiteUnOrigenYSuPuerto) {
    // Only scheme, host and port may appear, with at most a bare / as path: a path, query,
    // fragment, user name or a scheme without a host is refused.
    for (const char* texto :
         {"https://a.example/caja", "https://a.example/?x", "https://a.example/#x",
          "https://u@a.example", "mailto:a@a.example", "data:,x", "nada"}) {
        EXPECT_FALSE(PatronDeOrigen::compilar(texto).has_value()) << texto;
    }
    std::expected<PatronDeOrigen, std::string> con_puerto =
        PatronDeOrigen::compilar("https://a.example:8443/");
    ASSERT_TRUE(con_puerto.has_value());
    EXPECT_EQ(con_puerto->texto(), "https://a.example:8443/");
    // An explicit port is kept in the text and required of the URL: the same host on the default
    // port does not match.
    EXPECT_TRUE(con_puerto->coincide(*comun::Url::analizar("https://a.example:8443/x?y#z")));
    EXPECT_FALSE(con_puerto->coincide(*comun::Url::analizar("https://a.example/x")));
}

TEST(Patrones, LaVentanaSeComparaComoGlobDeLaEtiquetaEntera) {
    struct Caso {
        const char* patron;
        const char* etiqueta;
        bool coincide;
    };
    // The glob covers the whole label: ? takes exactly one character, * any run including none,
    // [..] one from a set or range and [!..] one outside it.
    const Caso casos[] = {
        {"caja", "caja", true},
        {"caja", "cajas", false},
        {"caja", "la caja", false},
        {"caj?", "caja", true},
        {"caj?", "caj", false},
        {"c*", "cobro", true},
        {"*", "", true},
        {"[bc]aja", "baja", true},
        {"[!c]aja", "caja", false},
        {"c[a-c]ja", "cbja", true},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(PatronDeVentana(caso.patron).coincide(caso.etiqueta), caso.coincide)
            << caso.patron << " / " << caso.etiqueta;
    }
}

}  // namespace
}  // namespace caja::contexto
