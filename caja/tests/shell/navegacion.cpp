/*
 * Tests decidir_navegacion, which sorts a target address into one of six outcomes based on the
 * point of sale's URL and whether a new window is asked for. It can stay in the window, open in
 * the user's browser or another app, open as a popup, be blocked silently, or be refused with its
 * scheme. Cases are written with {caja}, {api} and {CAJA} markers, which con_hosts replaces with
 * the build's hosts before each decision. Other tests check host_de_api, mismo_host, and the
 * al_navegar and al_pedir_ventana_nueva handlers against a test application that records opened
 * addresses and log lines.
 */
#include "caja/src/navegacion.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "caja/tests/shell/aplicacion_de_prueba.hpp"
#include "comun/hosts.hpp"
#include "impresora/tests/registro_de_prueba.hpp"

namespace caja {

namespace {

using Tipo = DecisionDeNavegacion::Tipo;

// Throws on text that cannot be parsed, so a bad fixture URL fails the test instead of yielding an
// empty Url.
comun::Url url(std::string_view texto) {
    auto analizada = comun::Url::analizar(texto);
    if (!analizada) {
        throw std::runtime_error(analizada.error());
    }
    return *analizada;
}

// esquema defaults to empty; only the Rechazar cases expect a scheme name.
struct Caso {
    std::string destino;
    Tipo tipo;
    std::string esquema = {};
};

// Readable names make a mismatch print clearly; "?" covers values outside the enumeration.
std::string nombre(Tipo tipo) {
    switch (tipo) {
        case Tipo::Adentro:
            return "Adentro";
        case Tipo::Afuera:
            return "Afuera";
        case Tipo::AppExterna:
            return "AppExterna";
        case Tipo::Ventana:
            return "Ventana";
        case Tipo::Bloquear:
            return "Bloquear";
        case Tipo::Rechazar:
            return "Rechazar";
    }
    return "?";
}

// The point of sale's host comes from the build: "{caja}" and "{api}" stand for it and its API
// host, "{CAJA}" for the point of sale's host in capitals.
std::string con_hosts(std::string texto) {
    // An upper-case copy of the point of sale's host, so cases can check that host matching
    // ignores letter case.
    std::string mayusculas(comun::hosts::HOST_CAJA);
    for (char& c : mayusculas) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (auto [marca, host] :
         {std::pair<std::string_view, std::string_view>{"{caja}", comun::hosts::HOST_CAJA},
          {"{api}", comun::hosts::HOST_API},
          {"{CAJA}", mayusculas}}) {
        // Searches from the start after each replacement, so every occurrence of a marker in the
        // text is replaced.
        for (auto donde = texto.find(marca); donde != std::string::npos;
             donde = texto.find(marca)) {
            texto.replace(donde, marca.size(), host);
        }
    }
    return texto;
}

void comprobar(const std::vector<Caso>& casos, const comun::Url& url_caja, bool nueva) {
    for (const Caso& caso_escrito : casos) {
        // A copy, because the cases are const and the destination needs its markers replaced.
        Caso caso = caso_escrito;
        caso.destino = con_hosts(caso.destino);
        DecisionDeNavegacion decidida = decidir_navegacion(caso.destino, url_caja, nueva);
        EXPECT_EQ(nombre(decidida.tipo), nombre(caso.tipo)) << "destino: " << caso.destino;
        EXPECT_EQ(decidida.esquema, caso.esquema) << "destino: " << caso.destino;
    }
}

TEST(Navegacion, EnLaVentanaQuedanLaCajaElPagoYLaVueltaDeLaTerminal) {
    // Plain navigation cases. https on port 443 to the point of sale's host stays in the window,
    // in any letter case and with user info. Other ports, plain http and look-alike hosts go out.
    // about, blob and data stay. Payment hosts stay on https 443, with subdomains. The terminal's
    // way back stays only on the paired API host at that exact path. Other schemes are refused
    // with the lower-case scheme. Unreadable text, NUL bytes, invalid UTF-8, one bad xn-- label
    // and port 99999 are blocked.
    comprobar(
        {
            // The point of sale's own origin, however it is written.
            {"https://{caja}/", Tipo::Adentro},
            {"https://{caja}:443/venta?x=1#y", Tipo::Adentro},
            {"HTTPS://{CAJA}/venta", Tipo::Adentro},
            {"https://usuario:clave@{caja}/", Tipo::Adentro},
            {"http://{caja}/", Tipo::Afuera},
            {"https://{caja}:8443/", Tipo::Afuera},
            // Look-alikes of the point of sale are somewhere else.
            {"https://{caja}.evil.test/", Tipo::Afuera},
            {"https://{caja}@evil.test/", Tipo::Afuera},
            {"https://{caja}./", Tipo::Afuera},
            {"https://x{caja}/", Tipo::Afuera},
            // Addresses without a place of their own.
            {"about:blank", Tipo::Adentro},
            {"about:srcdoc", Tipo::Adentro},
            {"blob:https://{caja}/1b2c", Tipo::Adentro},
            {"data:text/html,<p>hola</p>", Tipo::Adentro},
            // The payment provider, on https and its port only, its names and names under them.
            {"https://pagalo.example/cobro", Tipo::Adentro},
            {"https://pagalo.mx.example/", Tipo::Adentro},
            {"https://mercadito.example/", Tipo::Adentro},
            {"https://pago.seguro.mercadito.mx.example/", Tipo::Adentro},
            {"https://PAGALO.example:443/", Tipo::Adentro},
            {"https://pagalo.example:8443/", Tipo::Afuera},
            {"http://pagalo.example/", Tipo::Afuera},
            {"https://falsopagalo.example/", Tipo::Afuera},
            {"https://pagalo.example.evil.test/", Tipo::Afuera},
            {"https://pagalo.example@evil.test/", Tipo::Afuera},
            {"https://mx.example/", Tipo::Afuera},
            // The card terminal's way back, on the paired API host only, exactly that path.
            {"https://{api}/terminal/vuelta", Tipo::Adentro},
            {"https://{api}/terminal/vuelta?pago=9#fin", Tipo::Adentro},
            {"https://{api}/terminal/vuelta/", Tipo::Afuera},
            {"https://{api}/Terminal/Vuelta", Tipo::Afuera},
            {"https://{api}/terminal/otra", Tipo::Afuera},
            {"http://{api}/terminal/vuelta", Tipo::Afuera},
            {"https://{api}:8443/terminal/vuelta", Tipo::Afuera},
            {"https://api-pruebas.example.net/terminal/vuelta", Tipo::Afuera},
            {"https://otro.example/terminal/vuelta", Tipo::Afuera},
            // Every other web address goes to the user's browser.
            {"http://127.0.0.1:8080/", Tipo::Afuera},
            {"https://[::1]/", Tipo::Afuera},
            {"https://ejemplo.example/", Tipo::Afuera},
            // International hosts go there too, as browsers read them: emoji and symbols, hyphens
            // anywhere and long labels beside an "xn--" label.
            {"https://xn--ls8h.la/", Tipo::Afuera},
            {"https://☃.example/", Tipo::Afuera},
            {"https://-x.xn--zca/", Tipo::Afuera},
            {"https://ab--c.xn--zca/", Tipo::Afuera},
            {"https://" + std::string(64, 'a') + ".xn--zca/", Tipo::Afuera},
            // Everything else is refused, naming its scheme.
            {"mailto:caja@example.com", Tipo::Rechazar, "mailto"},
            {"tel:+525555555555", Tipo::Rechazar, "tel"},
            {"javascript:alert(1)", Tipo::Rechazar, "javascript"},
            {"JavaScript:alert(1)", Tipo::Rechazar, "javascript"},
            {"file:///etc/passwd", Tipo::Rechazar, "file"},
            {"ftp://archivos.example/", Tipo::Rechazar, "ftp"},
            {"otra-app:abrir?x=1", Tipo::Rechazar, "otra-app"},
            {"wss://{caja}/", Tipo::Rechazar, "wss"},
            // What cannot be read as an address is refused without a word.
            {"", Tipo::Bloquear},
            {"no es una direccion", Tipo::Bloquear},
            {"/relativa", Tipo::Bloquear},
            {"https://", Tipo::Bloquear},
            {std::string("https://{caja}") + '\0' + ".evil.test/", Tipo::Bloquear},
            {"https://{caja}/\xff", Tipo::Bloquear},
            {"https://pos\xc3.example.com/", Tipo::Bloquear},
            {"https://xn--1ug.example/", Tipo::Bloquear},
            {"https://{caja}:99999/", Tipo::Bloquear},
        },
        url(comun::hosts::URL_CAJA), false);
}

TEST(Navegacion, LasVentanasNuevasSoloSonElInicioDeSesionYAboutBlank) {
    // New-window cases. An empty address, about:blank with a query or fragment, and the identity
    // host on https 443 open as a popup. Its subdomains and other ports, the point of sale and
    // payment hosts go to the browser. mailto and tel go to an external app. Everything else is
    // blocked silently, including about:srcdoc, data, blob, javascript, file and a NUL after the
    // host. Unlike plain navigation, an empty address here is allowed.
    comprobar(
        {
            {"", Tipo::Ventana},
            {"about:blank", Tipo::Ventana},
            {"about:blank?x=1#y", Tipo::Ventana},
            {"https://acceso.identidad.example/entrar?cliente=caja", Tipo::Ventana},
            {"https://acceso.identidad.example:443/", Tipo::Ventana},
            {"https://acceso.identidad.example:8443/", Tipo::Afuera},
            {"https://acceso.identidad.example.evil.test/", Tipo::Afuera},
            {"https://otra.acceso.identidad.example/", Tipo::Afuera},
            {"http://acceso.identidad.example/", Tipo::Afuera},
            {"https://{caja}/", Tipo::Afuera},
            {"https://pagalo.example/", Tipo::Afuera},
            {"https://xn--n3h.net/", Tipo::Afuera},
            {"https://xn--bcher-kva.de.-/", Tipo::Afuera},
            {"mailto:caja@example.com", Tipo::AppExterna},
            {"tel:+525555555555", Tipo::AppExterna},
            {"about:srcdoc", Tipo::Bloquear},
            {"about:blank/otra", Tipo::Bloquear},
            {"data:text/html,<p>hola</p>", Tipo::Bloquear},
            {"blob:https://{caja}/1b2c", Tipo::Bloquear},
            {"javascript:alert(1)", Tipo::Bloquear},
            {"file:///etc/passwd", Tipo::Bloquear},
            {"otra-app:abrir", Tipo::Bloquear},
            {"no es una direccion", Tipo::Bloquear},
            {std::string("https://acceso.identidad.example\0/", 34), Tipo::Bloquear},
        },
        url(comun::hosts::URL_CAJA), true);
}

TEST(Navegacion, LaVueltaDeLaTerminalSigueAlHostDeLaCaja) {
    // A development point of sale whose API host differs from the build's own.
    comun::Url desarrollo = url("https://vorbel.nube.example/");
    EXPECT_EQ(host_de_api(desarrollo), "api-pruebas.example.net");
    EXPECT_EQ(host_de_api(url(comun::hosts::URL_CAJA)), comun::hosts::HOST_API);
    // host_de_api gives a host only for a point of sale it knows; another host or an about address
    // gives nullopt.
    EXPECT_EQ(host_de_api(url("https://otra.example")), std::nullopt);
    EXPECT_EQ(host_de_api(url("about:blank")), std::nullopt);
    // With the development origin, only its own API host's way back stays, and the build's API
    // host goes out.
    comprobar({{"https://api-pruebas.example.net/terminal/vuelta", Tipo::Adentro},
               {"https://{api}/terminal/vuelta", Tipo::Afuera}},
              desarrollo, false);
    // Any other point of sale has no API host: the way back never stays in the window.
    comprobar({{"https://api.otra.example/terminal/vuelta", Tipo::Afuera},
               {"https://{api}/terminal/vuelta", Tipo::Afuera}},
              url("https://otra.example"), false);
}

TEST(Navegacion, MismoHostComparaElHostNormalizado) {
    // The Url's host is lower-cased when parsed, but the name given is not, so an upper-case name
    // never matches. A mailto address has no host and does not match either.
    EXPECT_TRUE(mismo_host(url("https://API.Tienda.example/x"), "api.tienda.example"));
    EXPECT_FALSE(mismo_host(url("https://api.tienda.example/x"), "API.tienda.example"));
    EXPECT_FALSE(mismo_host(url("mailto:a@api.tienda.example"), "api.tienda.example"));
}

class NavegacionConAplicacion : public ::testing::Test {
  protected:
    impresora::pruebas::RegistroDePrueba registro_;
    pruebas::AplicacionDePrueba prueba_;
    comun::Url url_caja_ = url(comun::hosts::URL_CAJA);

    std::string lineas() const { return registro_.contenido(); }
};

TEST_F(NavegacionConAplicacion, LaVentanaAbreFueraRechazaConUnaLineaYBloqueaCallada) {
    auto& aplicacion = prueba_.aplicacion();
    // al_navegar returns true only when the window should load the address itself. The browser
    // case opens the lower-cased address and logs its scheme and host, a refusal logs only the
    // scheme, and an unreadable address logs nothing.
    EXPECT_TRUE(al_navegar(aplicacion, url_caja_, con_hosts("https://{caja}/venta")));
    EXPECT_FALSE(al_navegar(aplicacion, url_caja_, "https://Ejemplo.example/ayuda"));
    EXPECT_FALSE(al_navegar(aplicacion, url_caja_, "mailto:caja@example.com"));
    EXPECT_FALSE(al_navegar(aplicacion, url_caja_, "no es una direccion"));
    // Only the Afuera address was handed to the system, in its lower-cased form.
    EXPECT_EQ(prueba_.doble().direcciones_abiertas(),
              std::vector<std::string>{"https://ejemplo.example/ayuda"});
    EXPECT_EQ(lineas(),
              "[2025-01-02 03:04:05] INFO Abriendo fuera: esquema=https host=ejemplo.example\n"
              "[2025-01-02 03:04:05] INFO Navegación rechazada: esquema=mailto\n");
}

TEST_F(NavegacionConAplicacion, LasVentanasNuevasSeAbrenFueraOComoPopup) {
    auto& aplicacion = prueba_.aplicacion();
    using marco::DecisionDeVentanaNueva;
    // Only the identity host is Permitir. mailto and http are denied as windows but still handed
    // to the system, and javascript is denied with nothing opened or logged.
    EXPECT_EQ(al_pedir_ventana_nueva(aplicacion, url_caja_, "https://acceso.identidad.example/"),
              DecisionDeVentanaNueva::Permitir);
    EXPECT_EQ(al_pedir_ventana_nueva(aplicacion, url_caja_, "mailto:caja@example.com"),
              DecisionDeVentanaNueva::Denegar);
    EXPECT_EQ(al_pedir_ventana_nueva(aplicacion, url_caja_, "http://ejemplo.example:8080/"),
              DecisionDeVentanaNueva::Denegar);
    EXPECT_EQ(al_pedir_ventana_nueva(aplicacion, url_caja_, "javascript:alert(1)"),
              DecisionDeVentanaNueva::Denegar);
    EXPECT_EQ(
        prueba_.doble().direcciones_abiertas(),
        (std::vector<std::string>{"mailto:caja@example.com", "http://ejemplo.example:8080/"}));
    // mailto has no host, so the log line shows "(sin host)".
    EXPECT_EQ(lineas(),
              "[2025-01-02 03:04:05] INFO Abriendo fuera: esquema=mailto host=(sin host)\n"
              "[2025-01-02 03:04:05] INFO Abriendo fuera: esquema=http host=ejemplo.example\n");
}

TEST(NavegacionSinManejador, ElRechazoDelSistemaQuedaEnElRegistro) {
    impresora::pruebas::RegistroDePrueba registro;
    // This test environment refuses to open addresses, so the open failure shows up in the log.
    pruebas::AplicacionDePrueba prueba(marco::doble::Entorno{.acepta_direcciones = false});
    // In plain navigation tel is refused with one INFO line and never handed over. As a new window
    // it goes to an external app, so the open is tried, logged, and its failure logged as ERROR,
    // while the answer is still Denegar.
    EXPECT_FALSE(al_navegar(prueba.aplicacion(), url(comun::hosts::URL_CAJA), "tel:+525555555555"));
    EXPECT_EQ(al_pedir_ventana_nueva(prueba.aplicacion(), url(comun::hosts::URL_CAJA),
                                     "tel:+525555555555"),
              marco::DecisionDeVentanaNueva::Denegar);
    EXPECT_EQ(registro.contenido(),
              "[2025-01-02 03:04:05] INFO Navegación rechazada: esquema=tel\n"
              "[2025-01-02 03:04:05] INFO Abriendo fuera: esquema=tel host=(sin host)\n"
              "[2025-01-02 03:04:05] ERROR No se pudo abrir fuera: esquema=tel host=(sin host)\n");
}

}  // namespace

}  // namespace caja
