/*
 * Checks the context assembled at start-up: identity, package, default icon, call permissions and
 * pages, built either on the calling thread or on a thread of its own. Death tests check three
 * cases: a panic while building on that thread, any other exception there, and a thread that
 * cannot be created. Each must end the process with code 101 and a one-line report. A last test
 * checks that building leaves the panic hook as it found it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "caja/src/contexto/arranque_del_contexto.hpp"
#include "caja/src/contexto/contexto.hpp"
#include "comun/panico.hpp"

namespace caja::contexto {
namespace {

TEST(Contexto, ReuneIdentidadPaqueteIconoPermisosYPaginas) {
    Contexto contexto = crear_contexto(paginas_incrustadas());

    // Installed copies name their data folder and single-instance guard after it.
    EXPECT_EQ(contexto.configuracion().identificador, "app.vorbel.caja");
    EXPECT_EQ(contexto.paquete().nombre, contexto.configuracion().nombre_del_producto);

    ASSERT_TRUE(contexto.icono_por_omision().has_value());
    EXPECT_EQ(contexto.icono_por_omision()->ancho, 32u);
    EXPECT_EQ(contexto.icono_por_omision()->rgba.size(), 32u * 32u * 4u);

    EXPECT_TRUE(contexto.permite_llamada("mensaje", "caja", PaginaLocal{}));
    EXPECT_FALSE(contexto.permite_llamada("mensaje", "otra", PaginaLocal{}));
    ASSERT_TRUE(contexto.pagina("/index.html").has_value());
    EXPECT_EQ(contexto.pagina("/index.html"), paginas_incrustadas().pagina("/index.html"));
}

TEST(Contexto, SeCreaEnSuPropioHilo) {
    Contexto contexto = crear_contexto_en_su_hilo(paginas_incrustadas());
    EXPECT_EQ(contexto.paquete().nombre_del_paquete, "vorbel-caja");
    EXPECT_TRUE(contexto.paginas().contiene("/index.html"));
}

// The report of a panic raised at this line of this file, on one line.
std::string reporte_de_panico(int linea, const std::string& texto) {
    // Anchored at both ends: the path may have any prefix but must end in this file's name, the
    // column is any number, and the text is followed by exactly one newline.
    return "^panico: el contexto generado falló al crearse: .*contexto_contexto\\.cpp:" +
           std::to_string(linea) + ":[0-9]+: " + texto + "\n$";
}

TEST(ContextoDeathTest, UnPanicoAlCrearloEsUnaLineaYElCodigo101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The panic records where panico was called, which is the next line; the newline inside the
    // message comes out as a space in the report.
    const int linea = __LINE__ + 1;
    auto crear = []() -> Contexto { comun::panico("sin\nversión"); };
    EXPECT_EXIT(crear_en_hilo_propio(pila_del_hilo_de_contexto, crear),
                ::testing::ExitedWithCode(101),
                ::testing::MatchesRegex(reporte_de_panico(linea, "sin versión")));
}

TEST(ContextoDeathTest, OtraExcepcionAlCrearloTambienTermina) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(crear_en_hilo_propio(pila_del_hilo_de_contexto,
                                     []() -> Contexto { throw std::bad_alloc(); }),
                ::testing::ExitedWithCode(101),
                ::testing::Eq("panico: el contexto generado falló al crearse: std::bad_alloc\n"));
}

TEST(ContextoDeathTest, SinHiloParaCrearloTermina) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A stack of 2^62 bytes cannot be had, so the thread is never made and the job never runs.
    EXPECT_EXIT(crear_en_hilo_propio(std::size_t(1) << 62,
                                     [] { return crear_contexto(paginas_incrustadas()); }),
                ::testing::ExitedWithCode(101),
                ::testing::StartsWith("panico: unable to create thread with 8MiB stack: "));
}

TEST(Contexto, ElGanchoDePanicoQuedaComoEstaba) {
    int reportes = 0;
    comun::GanchoDePanico anterior = comun::gancho_actual();
    comun::instalar_gancho([&](const comun::InformacionDePanico&) { ++reportes; });
    // Creating the context must neither report through the hook nor leave another hook in place:
    // the one panic afterwards reaches the counting hook, so reportes ends at exactly 1.
    Contexto contexto = crear_contexto_en_su_hilo(paginas_incrustadas());
    EXPECT_FALSE(comun::ejecutar_protegido([] { comun::panico("otro"); }));
    comun::instalar_gancho(anterior);
    EXPECT_EQ(reportes, 1);
}

}  // namespace
}  // namespace caja::contexto
