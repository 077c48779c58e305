// Where WebKit keeps a page's IndexedDB in the profile: the device records measure and set aside
// exactly that folder, so it is checked against a real browser engine.

#include <gtest/gtest.h>

#include "caja/src/equipo/almacen.hpp"
#include "caja/tests/escritorio/entorno.hpp"

namespace caja::marco::prueba {

namespace {

using Prueba = PruebaDeEscritorio;

constexpr const char* PAGINA_CON_BASE = R"(<!doctype html><script>
      const informar = (texto) => fetch('/informe', { method: 'POST', body: texto });
      const pedido = indexedDB.open('caja', 1);
      pedido.onupgradeneeded = () => pedido.result.createObjectStore('ventas');
      pedido.onerror = () => informar('error ' + pedido.error);
      pedido.onsuccess = () => {
        const transaccion = pedido.result.transaction('ventas', 'readwrite');
        transaccion.objectStore('ventas').put('x'.repeat(50000), 'venta-1');
        transaccion.oncomplete = () => informar('guardado');
        transaccion.onerror = () => informar('error ' + transaccion.error);
      };
    </script>)";

// The page above saves a sale in its origin's database; where WebKit put it must be the folder
// the device records look in, whose name is also given here.
void comprobar_la_carpeta_de(ServidorHttp& servidor, const std::filesystem::path& carpeta_webview,
                             const std::string& nombre_esperado) {
    auto informe = servidor.esperar_informe();
    ASSERT_TRUE(informe);
    ASSERT_EQ(*informe, "guardado");
    const auto url = comun::Url::analizar(servidor.origen() + "/idb.html");
    ASSERT_TRUE(url);
    const std::filesystem::path base = equipo::carpeta_indexeddb(carpeta_webview, *url);
    ASSERT_EQ(base.filename().string(), nombre_esperado + std::to_string(*url->puerto()));
    ASSERT_TRUE(std::filesystem::is_directory(base)) << base;
    const equipo::MedidaDeCarpeta medida = equipo::medir_indexeddb(base);
    EXPECT_TRUE(medida.existe);
    EXPECT_GT(medida.archivos, 0u);
    EXPECT_GT(medida.bytes, 0u);
    EXPECT_TRUE(medida.modificada_en);
    // It is the only origin folder the page made.
    std::vector<std::string> origenes;
    for (const auto& entrada : std::filesystem::directory_iterator(base.parent_path())) {
        origenes.push_back(entrada.path().filename().string());
    }
    EXPECT_EQ(origenes, std::vector<std::string>{base.filename().string()});
}

TEST_F(Prueba, LaBaseIndexedDbDeUnaPaginaQuedaDondeLaBuscanLosRegistrosDelEquipo) {
    servidor_.pagina("/idb.html", PAGINA_CON_BASE);
    auto programa = lanzar({"--url", servidor_.origen() + "/idb.html"});
    comprobar_la_carpeta_de(servidor_, carpeta_ / "datos" / identificador_, "http_127.0.0.1_");
}

// WebKit writes the colons of an IPv6 host into the folder's name as %3A.
TEST_F(Prueba, LaBaseDeUnPuntoDeVentaEnIpv6) {
    ServidorHttp servidor(ServidorHttp::Opciones{.direccion = "::1"});
    servidor.pagina("/idb.html", PAGINA_CON_BASE);
    auto programa = lanzar({"--url", servidor.origen() + "/idb.html"});
    comprobar_la_carpeta_de(servidor, carpeta_ / "datos" / identificador_, "http_[%3A%3A1]_");
}

}  // namespace

}  // namespace caja::marco::prueba
