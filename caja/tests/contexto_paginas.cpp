/*
 * Checks the page store built from embedded Brotli-compressed files. The one page expands to its
 * exact bytes, carriage returns included, and answers only to its exact path. A store given broken
 * streams serves none of them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "caja/src/contexto/paginas.hpp"
#include "incrustado/paginas.hpp"

namespace caja::contexto {
namespace {

constexpr std::string_view pagina_esperada =
    "<!doctype html>\r\n"
    "<html lang=\"es-MX\">\r\n"
    "  <head>\r\n"
    "    <meta charset=\"utf-8\" />\r\n"
    "    <title>Vorbel Caja</title>\r\n"
    "  </head>\r\n"
    "  <body>\r\n"
    "    <p>Abriendo la caja\xe2\x80\xa6</p>\r\n"
    "  </body>\r\n"
    "</html>\r\n";

TEST(Paginas, LaPaginaIncrustadaSeExpandeALosBytesExactos) {
    std::optional<std::string> pagina = paginas_incrustadas().pagina("/index.html");
    ASSERT_TRUE(pagina.has_value());
    EXPECT_EQ(*pagina, pagina_esperada);
    // The ellipsis is the one character U+2026, not three full stops.
    EXPECT_NE(pagina->find("caja\u2026</p>"), std::string::npos);
}

TEST(Paginas, SeGuardaComprimidaYSoloEnSuRuta) {
    const std::span<const std::uint8_t> guardada = incrustado::paginas.front().bytes;
    // The stored form is shorter than the page, so what is embedded is the compressed stream, not
    // the text.
    EXPECT_LT(guardada.size(), pagina_esperada.size());

    AlmacenDePaginas paginas = paginas_incrustadas();
    EXPECT_EQ(paginas.cantidad(), 1u);
    // Lookup is an exact, case-sensitive match of the whole path: no missing or extra slash,
    // query, other case or prefix folder reaches the page.
    for (const char* ruta : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/",
                             "/index.html?x", "//index.html", "/pagina/index.html"}) {
        EXPECT_FALSE(paginas.contiene(ruta)) << ruta;
        EXPECT_FALSE(paginas.pagina(ruta).has_value()) << ruta;
    }
}

TEST(Paginas, UnaPaginaQueNoEsUnFlujoBrotliEnteroNoSeSirve) {
    const std::span<const std::uint8_t> guardada = incrustado::paginas.front().bytes;
    // A stream missing its last byte and a whole stream with one byte after it both fail, so
    // decoding must end exactly at the last byte. Garbage and an empty entry fail too, while the
    // same stored bytes under another path still decode.
    std::vector<std::uint8_t> cortada(guardada.begin(), guardada.end() - 1);
    std::vector<std::uint8_t> con_cola(guardada.begin(), guardada.end());
    con_cola.push_back(0);
    const std::vector<std::uint8_t> basura = {0x0b, 0xff, 0xff, 0xff, 0xff};
    const ArchivoIncrustado archivos[] = {
        {"/cortada.html", cortada}, {"/con-cola.html", con_cola}, {"/basura.html", basura},
        {"/sin-bytes.html", {}},    {"/entera.html", guardada},
    };
    AlmacenDePaginas paginas(archivos);
    EXPECT_FALSE(paginas.pagina("/cortada.html").has_value());
    EXPECT_FALSE(paginas.pagina("/con-cola.html").has_value());
    EXPECT_FALSE(paginas.pagina("/basura.html").has_value());
    EXPECT_FALSE(paginas.pagina("/sin-bytes.html").has_value());
    EXPECT_EQ(paginas.pagina("/entera.html"), std::optional<std::string>(pagina_esperada));
}

}  // namespace
}  // namespace caja::contexto
