#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "caja/tests/equipo/mensajes_de_prueba.hpp"

namespace caja::equipo {

namespace {

using comun::pruebas::escribir_todo;
using comun::pruebas::leer_todo;
using pruebas::ID;
using pruebas::MensajesDeEquipo;

// Files this process writes may not grow past one byte while it lives: a save then fails
// after the file it replaces was read, which no permission does for root.
class ArchivosDeUnByte {
  public:
    ArchivosDeUnByte() {
        ::getrlimit(RLIMIT_FSIZE, &antes_);
        senal_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limite = antes_;
        limite.rlim_cur = 1;
        ::setrlimit(RLIMIT_FSIZE, &limite);
    }
    ~ArchivosDeUnByte() {
        ::setrlimit(RLIMIT_FSIZE, &antes_);
        ::signal(SIGXFSZ, senal_);
    }

  private:
    rlimit antes_{};
    sighandler_t senal_;
};

TEST_F(MensajesDeEquipo, UnArchivoQueNoSePuedeReescribirQuedaComoEstaba) {
    const std::string antes = R"({"https://pos.example.com": {"id": "a", "recordadoEn": "b"}})";
    escribir_todo(archivo(), antes);
    const std::string error = "File too large (os error 27)";
    {
        ArchivosDeUnByte limite;
        EXPECT_EQ(
            atender(R"({"tipo":"equipo","accion":"recordar","equipoId":")" + std::string(ID) +
                    "\"}"),
            R"({"error":"FALLO_ARCHIVO","id":null,"mensaje":"No se pudo guardar el equipo: )" +
                error + R"(","ok":false})");
        EXPECT_EQ(
            atender(R"({"tipo":"equipo","accion":"estrenar_de_nuevo"})"),
            R"({"error":"FALLO_ARCHIVO","id":null,"mensaje":"No se pudo apartar el equipo: )" +
                error + R"(","ok":false})");
        EXPECT_EQ(
            atender(R"({"tipo":"equipo","accion":"olvidar"})"),
            R"({"error":"FALLO_ARCHIVO","id":null,"mensaje":"No se pudo olvidar el equipo: )" +
                error + R"(","ok":false})");
    }
    EXPECT_EQ(leer_todo(archivo()), antes);
    EXPECT_EQ(reinicios(), 0);
}

}  // namespace

}  // namespace caja::equipo
