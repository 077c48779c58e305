// Failed writes and removals of sala.json, with the system's own POSIX texts, and who may reach
// the credential it holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "comun/tests/entorno_posix.hpp"
#include "impresora/src/registro.hpp"
#include "impresora/src/sala/sala.hpp"
#include "impresora/tests/sala/comun_de_sala.hpp"

namespace {

using comun::pruebas::modo_de;

using impresora::pruebas::azar_fijo;
using impresora::pruebas::destino_de_prueba;
using impresora::pruebas::SalaDePrueba;
namespace fs = std::filesystem;

const std::string CEROS(32, '\0');
const std::string SECRETO_DE_CEROS(43, 'A');

// The token is a bearer credential: other local users must not read it, whatever the umask and
// whatever mode a temporary file left behind had.
TEST(SalaPrivada, SalaJsonYSuTemporalSonSoloDelUsuario) {
    SalaDePrueba prueba;
    // A leftover temporary file readable and writable by everyone.
    comun::pruebas::escribir_todo(prueba.carpeta / "sala.json.tmp", "viejo");
    ASSERT_EQ(::chmod((prueba.carpeta / "sala.json.tmp").c_str(), 0666), 0);
    ASSERT_TRUE(impresora::preparar_sala(*prueba.sala, azar_fijo(CEROS)));
    // The folder a failed rename leaves the temporary file in: its mode shows the one it got.
    fs::create_directory(prueba.ruta());
    EXPECT_FALSE(impresora::conectar_sala(*prueba.sala, destino_de_prueba()));
    // The temporary file gets 0600 whatever its earlier mode was.
    EXPECT_EQ(modo_de(prueba.carpeta / "sala.json.tmp"), 0600u);

    fs::remove(prueba.ruta());
    // Once the folder is gone the save succeeds, with sala.json private and no temporary file
    // left.
    ASSERT_TRUE(impresora::conectar_sala(*prueba.sala, destino_de_prueba()));
    EXPECT_EQ(modo_de(prueba.ruta()), 0600u);
    EXPECT_FALSE(fs::exists(prueba.carpeta / "sala.json.tmp"));
}

// A symbolic link put in the credential's place would send it, or take a pairing, elsewhere.
TEST(SalaPrivada, UnEnlaceEnLugarDelArchivoNoSeSigue) {
    SalaDePrueba prueba;
    comun::pruebas::CarpetaTemporal otra;
    // A dangling link at the temporary file's name is refused on opening, with the system's ELOOP
    // text and number.
    fs::create_symlink(otra / "robado", prueba.carpeta / "sala.json.tmp");
    ASSERT_TRUE(impresora::preparar_sala(*prueba.sala, azar_fijo(CEROS)));
    EXPECT_EQ(impresora::conectar_sala(*prueba.sala, destino_de_prueba()),
              std::unexpected("Too many levels of symbolic links (os error 40)"));
    // Nothing was created at the link's target.
    EXPECT_FALSE(fs::exists(otra / "robado"));

    const std::string ajeno = impresora::texto_de_sala("ajeno", destino_de_prueba());
    comun::pruebas::escribir_todo(otra / "sala.json", ajeno);
    fs::create_symlink(otra / "sala.json", prueba.carpeta / "enlace.json");
    // Loading through a link gives no token, while the same file read directly gives its token, so
    // only the link is refused.
    EXPECT_FALSE(impresora::cargar_guardado(prueba.carpeta / "enlace.json").token);
    EXPECT_EQ(impresora::cargar_guardado(otra / "sala.json").token, "ajeno");
}

TEST(SalaSinDisco, UnConectarFallidoSePuedeReintentarConElMismoSecreto) {
    SalaDePrueba prueba(impresora::Guardado{.token = "viejo"});
    ASSERT_TRUE(impresora::preparar_sala(*prueba.sala, azar_fijo(CEROS)));
    // The temporary file's name is taken by a folder: the write fails.
    fs::create_directory(prueba.carpeta / "sala.json.tmp");
    EXPECT_EQ(impresora::conectar_sala(*prueba.sala, destino_de_prueba()),
              std::unexpected("Is a directory (os error 21)"));
    impresora::EstadoSala estado = prueba.estado();
    // The failed save changes nothing in memory: old token, no destination, secret still pending,
    // generation 0.
    EXPECT_EQ(estado.token, "viejo");
    EXPECT_FALSE(estado.destino.has_value());
    EXPECT_EQ(estado.secreto_pendiente, SECRETO_DE_CEROS);
    EXPECT_EQ(estado.generacion, 0u);
    EXPECT_FALSE(fs::exists(prueba.ruta()));

    fs::remove(prueba.carpeta / "sala.json.tmp");
    // Retrying after clearing the obstacle pairs with the same pending secret.
    ASSERT_TRUE(impresora::conectar_sala(*prueba.sala, destino_de_prueba()));
    EXPECT_EQ(prueba.estado().token, SECRETO_DE_CEROS);
    EXPECT_EQ(prueba.archivo(), impresora::texto_de_sala(SECRETO_DE_CEROS, destino_de_prueba()));
}

TEST(SalaSinDisco, UnaCarpetaQueEsArchivoNoDejaGuardar) {
    comun::pruebas::CarpetaTemporal carpeta;
    comun::pruebas::escribir_todo(carpeta / "datos", "no soy carpeta");
    // The parent of sala.json is a regular file, so the save fails with ENOTDIR and the secret
    // stays pending.
    impresora::Sala sala(carpeta / "datos" / "sala.json", {}, {});
    ASSERT_TRUE(impresora::preparar_sala(sala, azar_fijo(CEROS)));
    EXPECT_EQ(impresora::conectar_sala(sala, destino_de_prueba()),
              std::unexpected("Not a directory (os error 20)"));
    EXPECT_EQ(sala.emparejamiento.bloquear()->secreto_pendiente, SECRETO_DE_CEROS);
}

TEST(SalaSinDisco, QuitarQueNoPuedeBorrarDejaElEstadoLimpio) {
    SalaDePrueba prueba(impresora::Guardado{.token = "t", .destino = destino_de_prueba()});
    // sala.json is a non-empty folder, so deleting it fails with EISDIR.
    fs::create_directories(prueba.ruta() / "algo");
    EXPECT_EQ(impresora::quitar_sala(*prueba.sala),
              std::unexpected("Is a directory (os error 21)"));
    impresora::EstadoSala estado = prueba.estado();
    // Memory is cleared and the generation counted even though removal failed; the error is still
    // returned.
    EXPECT_FALSE(estado.token || estado.destino);
    EXPECT_EQ(estado.generacion, 1u);
}

TEST(SalaSinDisco, OlvidarQueNoPuedeEscribirLoRegistra) {
    comun::pruebas::CarpetaTemporal registro;
    // A fixed clock makes the log line's timestamp predictable.
    impresora::fijar_reloj_de_registro([] {
        return impresora::HoraLocal{
            .anio = 2025, .mes = 1, .dia = 2, .hora = 3, .minuto = 4, .segundo = 5};
    });
    impresora::instalar_archivo_de_registro(
        *impresora::ArchivoDeRegistro::abrir_para_anexar(registro / "registro.log"));

    SalaDePrueba prueba(impresora::Guardado{.token = "t", .destino = destino_de_prueba()});
    fs::create_directory(prueba.carpeta / "sala.json.tmp");
    // Generation 0 matches the freshly loaded store, so the forget goes ahead. It returns nothing,
    // so the write failure shows only in the log.
    impresora::olvidar_credencial(*prueba.sala, 0);

    // Uninstalls the log and clock so later tests write no lines here.
    impresora::instalar_archivo_de_registro(std::nullopt);
    impresora::fijar_reloj_de_registro(nullptr);
    impresora::EstadoSala estado = prueba.estado();
    EXPECT_FALSE(estado.token || estado.destino);
    EXPECT_EQ(estado.generacion, 1u);
    EXPECT_EQ(comun::pruebas::leer_todo(registro / "registro.log"),
              "[2025-01-02 03:04:05] ERROR No se pudo borrar sala.json: Is a directory (os error "
              "21)\n");
}

}  // namespace
