// Where WebKit keeps a page's IndexedDB in the profile: the device records measure and set aside
// exactly that folder, so it is checked against a real browser engine.

#include <gtest/gtest.h>

#include "caja/src/equipo/almacen.hpp"
#include "caja/tests/escritorio/entorno.hpp"

namespace caja::marco::prueba {

namespace {

using Prueba = PruebaDeEscritorio;

TEST_F(Prueba, LaBaseIndexedDbDeUnaPaginaQuedaDondeLaBuscanLosRegistrosDelEquipo) {
    servidor_.pagina("/idb.html", R"(<!doctype html><script>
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
    </script>)");
    auto programa = lanzar({"--url", servidor_.origen() + "/idb.html"});
    auto informe = servidor_.esperar_informe();
    ASSERT_TRUE(informe);
    ASSERT_EQ(*informe, "guardado");

    const std::filesystem::path carpeta_webview = carpeta_ / "datos" / identificador_;
    const auto url = comun::Url::analizar(servidor_.origen() + "/idb.html");
    ASSERT_TRUE(url);
    const std::filesystem::path base = equipo::carpeta_indexeddb(carpeta_webview, *url);
    ASSERT_EQ(base.filename().string(), "http_127.0.0.1_" + std::to_string(*url->puerto()));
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

}  // namespace

}  // namespace caja::marco::prueba
