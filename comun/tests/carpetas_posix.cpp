#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "comun/carpetas.hpp"
#include "comun/error_del_sistema.hpp"
#include "comun/tests/carpeta_temporal.hpp"
#include "comun/tests/entorno_posix.hpp"

namespace {

using comun::pruebas::kOtroUsuario;
using comun::pruebas::modo_de;
using comun::pruebas::VariableDeEntorno;

using comun::pruebas::CarpetaTemporal;
namespace fs = std::filesystem;

// The library's mkdir -p reports a file in the way as not being a folder.
TEST(CrearCarpetasEnPosix, UnArchivoEnElCaminoNoEsUnaCarpeta) {
    comun::pruebas::CarpetaTemporal carpeta;
    comun::pruebas::escribir_todo(carpeta / "simulada", "un archivo");
    EXPECT_EQ(comun::crear_carpetas(carpeta / "simulada"),
              std::unexpected(comun::texto_de_error_del_sistema(ENOTDIR)));
    EXPECT_EQ(comun::crear_carpetas(carpeta / "simulada" / "dentro"),
              std::unexpected(comun::texto_de_error_del_sistema(ENOTDIR)));
}

// The folders hold the program's data: every one it makes is the user's alone; one that was
// already there keeps its mode.
TEST(CrearCarpetasEnPosix, LasQueCreaSonSoloDelUsuario) {
    CarpetaTemporal carpeta;
    ASSERT_EQ(::chmod(carpeta.ruta().c_str(), 0755), 0);
    ASSERT_TRUE(comun::crear_carpetas(carpeta / "a" / "b"));
    EXPECT_EQ(modo_de(carpeta / "a"), 0700u);
    EXPECT_EQ(modo_de(carpeta / "a" / "b"), 0700u);
    EXPECT_EQ(modo_de(carpeta.ruta()), 0755u);
}

TEST(CarpetaPrivada, SeCreaOSeEstrechaSiEsNuestra) {
    CarpetaTemporal carpeta;
    ASSERT_TRUE(comun::crear_carpeta_privada(carpeta / "nueva"));
    EXPECT_EQ(modo_de(carpeta / "nueva"), 0700u);

    fs::create_directory(carpeta / "abierta");
    ASSERT_EQ(::chmod((carpeta / "abierta").c_str(), 0777), 0);
    ASSERT_TRUE(comun::crear_carpeta_privada(carpeta / "abierta"));
    EXPECT_EQ(modo_de(carpeta / "abierta"), 0700u);
}

// Fixed names in a shared folder: whoever made the folder first could read or replace what we
// put there, so a folder that is not ours, or not a folder, is refused and left as it was.
TEST(CarpetaPrivada, LaAjenaOLaQueNoEsCarpetaSeRechaza) {
    CarpetaTemporal carpeta;
    const fs::path ajena = carpeta / "VorbelCaja";
    fs::create_directory(ajena);
    ASSERT_EQ(::chmod(ajena.c_str(), 0777), 0);
    ASSERT_EQ(::chown(ajena.c_str(), kOtroUsuario, kOtroUsuario), 0) << "the tests run as root";
    EXPECT_EQ(comun::crear_carpeta_privada(ajena),
              std::unexpected("La carpeta " + ajena.string() + " es de otro usuario"));
    EXPECT_EQ(modo_de(ajena), 0777u);

    fs::create_directory_symlink(carpeta / "nueva", carpeta / "enlace");
    fs::create_directory(carpeta / "nueva");
    EXPECT_EQ(comun::crear_carpeta_privada(carpeta / "enlace"),
              std::unexpected((carpeta / "enlace").string() + " no es una carpeta"));
    comun::pruebas::escribir_todo(carpeta / "archivo", "");
    EXPECT_FALSE(comun::crear_carpeta_privada(carpeta / "archivo"));
}

// With no home the data folder falls back to the shared temporary folder, prepared at once.
TEST(CarpetaDeDatosDelUsuario, EnLaCarpetaTemporalEsPrivadaYLaAjenaSeRechaza) {
    CarpetaTemporal temporal;
    VariableDeEntorno localappdata("LOCALAPPDATA", nullptr);
    VariableDeEntorno xdg("XDG_DATA_HOME", nullptr);
    VariableDeEntorno home("HOME", nullptr);
    VariableDeEntorno tmpdir("TMPDIR", temporal.ruta().c_str());

    EXPECT_EQ(comun::carpeta_de_datos_del_usuario("VorbelCaja"), temporal / "VorbelCaja");
    EXPECT_EQ(modo_de(temporal / "VorbelCaja"), 0700u);

    ASSERT_EQ(::chown((temporal / "VorbelCaja").c_str(), kOtroUsuario, kOtroUsuario), 0);
    auto rechazada = comun::carpeta_de_datos_del_usuario("VorbelCaja");
    ASSERT_FALSE(rechazada.has_value());
    EXPECT_EQ(rechazada.error(),
              "La carpeta " + (temporal / "VorbelCaja").string() + " es de otro usuario");
}

// Under a home the folder is only named: its creator makes it when it needs it.
TEST(CarpetaDeDatosDelUsuario, BajoLaCasaSoloSeNombra) {
    CarpetaTemporal casa;
    VariableDeEntorno localappdata("LOCALAPPDATA", nullptr);
    VariableDeEntorno xdg("XDG_DATA_HOME", nullptr);
    VariableDeEntorno home("HOME", casa.ruta().c_str());
    EXPECT_EQ(comun::carpeta_de_datos_del_usuario("VorbelCaja"),
              casa / ".local" / "share" / "VorbelCaja");
    EXPECT_FALSE(fs::exists(casa / ".local"));
}

// A relative LOCALAPPDATA is fixed from the folder the program started in, so whatever later runs
// in another folder (the installer) still finds the same data.
TEST(CarpetaDeDatosDelUsuario, UnaBaseRelativaQuedaFijaDesdeLaCarpetaDeInicio) {
    VariableDeEntorno localappdata("LOCALAPPDATA", "datos");
    EXPECT_EQ(comun::carpeta_de_datos_del_usuario("VorbelCaja"),
              fs::current_path() / "datos" / "VorbelCaja");
}

}  // namespace
