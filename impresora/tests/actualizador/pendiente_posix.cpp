/*
 * Tests buscar_pendiente, which describes a staged update when the folder holds a pendiente.json
 * that verifies for the channel, a version newer than the program's own, an installer whose
 * SHA-256 matches the manifest, and an attempt count below three for that version. It returns
 * nothing when any one of these fails. dejar_pendiente builds a complete folder the way the update
 * thread leaves it. buscar asks about that folder using the program's own channel. Each case then
 * changes or removes one piece and checks the answer.
 */
#include "impresora/src/actualizador/pendiente.hpp"

#include <gtest/gtest.h>

#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/tests/actualizador/firmante_de_prueba.hpp"

namespace impresora::actualizador {
namespace {

using comun::pruebas::CarpetaTemporal;
using comun::pruebas::escribir_todo;

// Installer content. dejar_pendiente hashes it into the manifest, and the 'cambiado' case changes
// one letter of it so the hash no longer matches.
constexpr std::string_view INSTALADOR = "#!/bin/sh\necho instalador\n";

// An update folder as the update thread leaves it: the installer, then pendiente.json.
void dejar_pendiente(const std::filesystem::path& carpeta, std::string_view version,
                     std::string_view bytes = INSTALADOR) {
    // The installer goes under the name ruta_del_instalador gives for the version, which the first
    // test expects to be instalador-<version>.exe.
    escribir_todo(ruta_del_instalador(carpeta, version), std::string(bytes));
    // The manifest is signed over the version and the hex SHA-256 of the installer bytes, so a
    // later change to either file makes the folder fail the check.
    escribir_todo(carpeta / "pendiente.json",
                  pruebas::manifiesto_firmado(version, sha256_en_hex(bytes)));
}

std::optional<Pendiente> buscar(const CarpetaTemporal& carpeta) {
    // The same folder serves both for the pending update and for intentos.txt, so only the folder
    // contents vary between cases.
    return buscar_pendiente(carpeta.ruta(), carpeta.ruta(), CANAL_DE_ACTUALIZACIONES);
}

TEST(Pendiente, DescribeElInstaladorVerificado) {
    CarpetaTemporal carpeta;
    dejar_pendiente(carpeta.ruta(), "0.2.0");
    std::optional<Pendiente> pendiente = buscar(carpeta);
    ASSERT_TRUE(pendiente);
    EXPECT_EQ(pendiente->version, "0.2.0");
    EXPECT_EQ(pendiente->instalador, carpeta / "instalador-0.2.0.exe");
    EXPECT_EQ(pendiente->sha256, sha256_en_hex(INSTALADOR));
    EXPECT_EQ(pendiente->carpeta_intentos, carpeta.ruta());
    // There is no intentos.txt yet, so the count reads as zero.
    EXPECT_EQ(pendiente->intentos, 0u);
}

TEST(Pendiente, CuentaLosIntentosDeEsaVersion) {
    CarpetaTemporal carpeta;
    dejar_pendiente(carpeta.ruta(), "0.2.0");
    // intentos.txt holds "<version> <count>". Two attempts still leave the update usable.
    escribir_todo(carpeta / "intentos.txt", "0.2.0 2");
    ASSERT_TRUE(buscar(carpeta));
    EXPECT_EQ(buscar(carpeta)->intentos, 2u);
    escribir_todo(carpeta / "intentos.txt", "0.2.0 3");
    // A count of three for this version hides the update.
    EXPECT_FALSE(buscar(carpeta));
    // A count recorded for another version does not apply, so the attempts read as zero.
    escribir_todo(carpeta / "intentos.txt", "0.1.9 7");
    ASSERT_TRUE(buscar(carpeta));
    EXPECT_EQ(buscar(carpeta)->intentos, 0u);
}

TEST(Pendiente, NadaCuandoAlgoNoCuadra) {
    CarpetaTemporal sin_nada;
    EXPECT_FALSE(buscar(sin_nada));

    // None of these is newer than the version the program takes as its own, so nothing is pending.
    for (std::string_view version : {"0.1.6", "0.1.5", "0.0.99"}) {
        CarpetaTemporal carpeta;
        dejar_pendiente(carpeta.ruta(), version);
        EXPECT_FALSE(buscar(carpeta)) << version;
    }

    CarpetaTemporal sin_instalador;
    dejar_pendiente(sin_instalador.ruta(), "0.2.0");
    // The manifest is intact but the installer it names is gone.
    std::filesystem::remove(sin_instalador / "instalador-0.2.0.exe");
    EXPECT_FALSE(buscar(sin_instalador));

    CarpetaTemporal cambiado;
    dejar_pendiente(cambiado.ruta(), "0.2.0");
    // Same length with one letter changed, so the hash no longer matches the signed one.
    escribir_todo(cambiado / "instalador-0.2.0.exe", "#!/bin/sh\necho instaladoR\n");
    EXPECT_FALSE(buscar(cambiado));

    CarpetaTemporal otro_canal;
    dejar_pendiente(otro_canal.ruta(), "0.2.0");
    // A signature made for the program's channel does not verify under another channel name.
    EXPECT_FALSE(buscar_pendiente(otro_canal.ruta(), otro_canal.ruta(), "otro-canal"));

    CarpetaTemporal sin_firma;
    dejar_pendiente(sin_firma.ruta(), "0.2.0");
    std::string texto = comun::pruebas::leer_todo(sin_firma / "pendiente.json");
    // The version inside the signed text is edited without re-signing, so the signature no longer
    // covers the text.
    texto.replace(texto.find("0.2.0"), 5, "0.2.1");
    escribir_todo(sin_firma / "pendiente.json", texto);
    EXPECT_FALSE(buscar(sin_firma));
}

}  // namespace
}  // namespace impresora::actualizador
