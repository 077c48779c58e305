#include <cstdio>

#include <fmt/format.h>

#include "caja/src/contexto/arranque_del_contexto.hpp"
#include "caja/src/contexto/identidad.hpp"

// What exists so far: the application context, built as the register's start-up builds it. The
// shell that opens the point of sale in its window comes next.
int main() {
    caja::contexto::crear_contexto_en_su_hilo(caja::contexto::paginas_incrustadas());
    std::string aviso = fmt::format(
        "{} {}: el contexto de la aplicación está listo; la ventana de la caja todavía no se "
        "abre en esta versión.\n",
        caja::contexto::nombre_del_producto, caja::contexto::texto_de_version);
    std::fputs(aviso.c_str(), stdout);
    return 0;
}
