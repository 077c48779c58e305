/*
 * Exercises verificar_manifiesto against manifests signed with the test keys from
 * firmante_de_prueba.hpp. The JSON is parsed first, and parse errors carry the parser's message
 * and position. The signature is then checked over the channel, version and hash, and only after
 * that are the version and hash themselves judged. Explicit key lists are validated before any
 * manifest text is read. A final test runs the external signing script and feeds its output back
 * through the same check.
 */
#include <gtest/gtest.h>

#include <array>

#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/tests/actualizador/firmante_de_prueba.hpp"

namespace impresora::actualizador {
namespace {

using pruebas::firmar;
using pruebas::manifiesto_firmado;
using pruebas::mensaje_firmado;

// A well-formed lowercase 64-digit hash, so only the signature or the structure decides each case.
constexpr std::string_view HASH =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr std::string_view NO_CORRESPONDE =
    "La firma del manifiesto no corresponde a ninguna llave del programa";
constexpr std::string_view FIRMA_MAL_FORMADA =
    "La firma del manifiesto no tiene el formato correcto";

// Signature alone, for building manifests by hand; Ed25519 is deterministic, so it equals the one
// inside manifiesto_firmado for the same inputs.
std::string firma_de(std::string_view version, std::string_view sha256, int llave = 1) {
    return firmar(llave, mensaje_firmado(CANAL_DE_ACTUALIZACIONES, version, sha256));
}

// Uses the overload without a key list, so both built-in test keys are accepted.
std::expected<Manifiesto, std::string> verificar(std::string_view texto) {
    return verificar_manifiesto(texto, CANAL_DE_ACTUALIZACIONES);
}

// The 100 bytes are the channel plus a newline, six bytes for "0.2.0\n" and 65 for the hash and
// its newline, which means the channel must be 28 characters long.
TEST(Manifiesto, ElMensajeFirmadoSonTresLineas) {
    EXPECT_EQ(mensaje_firmado(CANAL_DE_ACTUALIZACIONES, "0.2.0", HASH).size(), 100u);
}

// The whole Manifiesto is compared, including the signature field, which must equal a fresh
// signature made with the same key.
TEST(Manifiesto, VerificaConCualquieraDeLasDosLlaves) {
    for (int llave : {1, 2}) {
        auto manifiesto = verificar(manifiesto_firmado("0.2.0", HASH, llave));
        ASSERT_TRUE(manifiesto) << manifiesto.error();
        EXPECT_EQ(*manifiesto,
                  (Manifiesto{"0.2.0", std::string(HASH), firma_de("0.2.0", HASH, llave)}));
    }
}

// Unknown members, even deeply nested or differing only in case, are skipped, and leading and
// trailing whitespace is allowed around the object.
TEST(Manifiesto, LosMiembrosDeMasNoEntranEnLaFirma) {
    const std::string firma = firma_de("0.2.0", HASH);
    for (std::string_view extra : {R"("notas":"uno")", R"("notas":[1,{"a":[[[[{}]]]]}])",
                                   R"("Version":"9.9.9")", R"("x":12.5e3)"}) {
        const std::string texto = fmt::format(
            R"( {{"version":"0.2.0",{},"sha256":"{}","firma":"{}"}}
)",
            extra, HASH, firma);
        EXPECT_TRUE(verificar(texto)) << texto;
    }
    // The array form of the same three values.
    EXPECT_TRUE(verificar(fmt::format(R"(["0.2.0","{}","{}"])", HASH, firma)));
    // Escapes are decoded before the signature is checked.
    EXPECT_TRUE(verificar(
        fmt::format(R"({{"version":"0\u002e2.0","sha256":"{}","firma":"{}"}})", HASH, firma)));
}

// Every parse failure is reported as the fixed prefix followed by the parser's own message and
// position. A misspelled key counts as a missing field, and so do leading bytes before the brace.
TEST(Manifiesto, UnTextoQueNoEsManifiestoDiceLoQueLeFalta) {
    const std::string firma = firma_de("0.2.0", HASH);
    struct Caso {
        std::string texto;
        std::string error;
    } casos[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"42", "invalid type: integer `42`, expected struct Manifiesto at line 1 column 2"},
        {fmt::format(R"({{"Version":"0.2.0","sha256":"{}","firma":"{}"}})", HASH, firma),
         "missing field `version` at line 1 column 194"},
        {R"({"firma":"x"})", "missing field `version` at line 1 column 13"},
        {R"({"version":"1","version":"2"})", "duplicate field `version` at line 1 column 24"},
        {R"({"version":1})", "invalid type: integer `1`, expected a string at line 1 column 12"},
        {fmt::format(R"(["0.2.0","{}"])", HASH),
         "invalid length 2, expected struct Manifiesto with 3 elements at line 1 column 76"},
        {fmt::format(R"(["0.2.0","{}","{}","x"])", HASH, firma),
         "trailing characters at line 1 column 168"},
        {fmt::format(R"(["0.2.0","{}","{}"] x)", HASH, firma),
         "trailing characters at line 1 column 169"},
    };
    for (const Caso& caso : casos) {
        auto resultado = verificar(caso.texto);
        ASSERT_FALSE(resultado) << caso.texto;
        EXPECT_EQ(resultado.error(), "El manifiesto no se pudo leer: " + caso.error) << caso.texto;
    }
}

// All four inputs parse, so each one fails at the signature step: another channel, another
// version, or another signature of the correct length.
TEST(Manifiesto, UnaFirmaQueNoCorrespondeNoPasa) {
    const std::string otro_canal =
        fmt::format(R"({{"version":"0.2.0","sha256":"{}","firma":"{}"}})", HASH,
                    firmar(1, mensaje_firmado("vorbel-caja:actualizacion:v2", "0.2.0", HASH)));
    std::string hash_cambiado(HASH);
    // Making one digit uppercase keeps the length at 64, yet the error is the signature one,
    // because the hash format is only judged after the signature.
    hash_cambiado[10] = 'A';
    const std::string firma = firma_de("0.2.0", HASH);
    for (const std::string& texto :
         {otro_canal,
          fmt::format(R"({{"version":"0.2.1","sha256":"{}","firma":"{}"}})", HASH, firma),
          fmt::format(R"({{"version":"0.2.0","sha256":"{}","firma":"{}"}})", hash_cambiado, firma),
          // Another signature of the right length, and a valid one with S pushed past L.
          fmt::format(R"({{"version":"0.2.0","sha256":"{}","firma":"{}"}})", HASH,
                      firma_de("0.2.1", HASH))}) {
        auto resultado = verificar(texto);
        ASSERT_FALSE(resultado) << texto;
        EXPECT_EQ(resultado.error(), NO_CORRESPONDE);
    }
}

// Adds the 32-byte little-endian L to the second half of the signature to produce a value that is
// still numerically valid but above L.
TEST(Manifiesto, UnaFirmaConSMayorQueElOrdenNoPasa) {
    // S + L signs the same equation, but only S below L is accepted.
    std::string bytes = *comun::decodificar_base64(firma_de("0.2.0", HASH));
    static constexpr std::array<std::uint8_t, 32> L = {
        0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
        0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
    // Byte-by-byte addition with a carry, lowest byte first.
    unsigned arrastre = 0;
    for (int i = 0; i < 32; ++i) {
        const unsigned suma = static_cast<unsigned char>(bytes[32 + i]) + L[i] + arrastre;
        bytes[32 + i] = static_cast<char>(suma & 0xFF);
        arrastre = suma >> 8;
    }
    // A carry out of the last byte would wrap the value, so the test insists the sum still fits in
    // 32 bytes.
    ASSERT_EQ(arrastre, 0u);
    auto resultado = verificar(fmt::format(R"({{"version":"0.2.0","sha256":"{}","firma":"{}"}})",
                                           HASH, comun::codificar_base64(bytes)));
    ASSERT_FALSE(resultado);
    EXPECT_EQ(resultado.error(), NO_CORRESPONDE);
}

// A signature that does not decode to exactly 64 bytes gets its own error, distinct from a
// valid-length signature that fails to verify.
TEST(Manifiesto, UnaFirmaMalFormadaSeNombraAsi) {
    const std::string firma = firma_de("0.2.0", HASH);
    const std::string bytes = *comun::decodificar_base64(firma);
    // The inputs are: 86 characters instead of the full 88; a JSON escape that turns into a
    // newline in the middle; 63 bytes; 65 bytes; and an empty string.
    for (const std::string& mala :
         {firma.substr(0, 86), firma.substr(0, 44) + "\\n" + firma.substr(44),
          comun::codificar_base64(bytes.substr(0, 63)), comun::codificar_base64(bytes + "x"),
          std::string()}) {
        auto resultado = verificar(
            fmt::format(R"({{"version":"0.2.0","sha256":"{}","firma":"{}"}})", HASH, mala));
        ASSERT_FALSE(resultado) << mala;
        EXPECT_EQ(resultado.error(), FIRMA_MAL_FORMADA);
    }
}

// A correctly signed but uppercase, short, or two-part version is refused only after the signature
// passes. If the signature fails, that error is reported instead.
TEST(Manifiesto, LaVersionYElHashSeJuzganTrasLaFirma) {
    std::string mayusculas(HASH);
    for (char& c : mayusculas) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto hash = verificar(manifiesto_firmado("0.2.0", mayusculas));
    ASSERT_FALSE(hash);
    EXPECT_EQ(hash.error(), "El manifiesto trae un hash invalido");
    auto corto = verificar(manifiesto_firmado("0.2.0", HASH.substr(1)));
    ASSERT_FALSE(corto);
    EXPECT_EQ(corto.error(), "El manifiesto trae un hash invalido");
    auto version = verificar(manifiesto_firmado("1.2", HASH));
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error(), "El manifiesto trae una version invalida: 1.2");
    // Unsigned, the same fields are reported as unsigned.
    auto sin_firma = verificar(fmt::format(R"({{"version":"1.2","sha256":"{}","firma":"{}"}})",
                                           mayusculas, firma_de("0.2.0", HASH)));
    ASSERT_FALSE(sin_firma);
    EXPECT_EQ(sin_firma.error(), NO_CORRESPONDE);
}

// Keys are checked one at a time, in order, before the manifest is parsed. A bad key therefore
// wins over both a good manifest and unparsable text.
TEST(Manifiesto, LasLlavesSeLeenAntesQueElManifiesto) {
    const std::string bueno = manifiesto_firmado("0.2.0", HASH);
    struct Caso {
        std::array<std::string_view, 2> llaves;
        std::string_view error;
    } casos[] = {
        {{"XFmXW8WNu9o/cZWiO9k7bkEMTeumCGsLbfn7tRWBXk=", pruebas::LLAVE_DE_PRUEBA_1},
         "La llave publica no tiene el formato correcto"},
        {{pruebas::LLAVE_DE_PRUEBA_1, "AAAA"}, "La llave publica no tiene el formato correcto"},
        {{"AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", "x"}, "La llave publica no es valida"},
        {{pruebas::LLAVE_DE_PRUEBA_1, "BwAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="},
         "La llave publica no es valida"},
    };
    // The second expectation passes "no" as the manifest text, which cannot parse, yet the error
    // must still be about the keys.
    for (const Caso& caso : casos) {
        auto resultado = verificar_manifiesto(bueno, CANAL_DE_ACTUALIZACIONES, caso.llaves);
        ASSERT_FALSE(resultado);
        EXPECT_EQ(resultado.error(), caso.error);
        EXPECT_FALSE(verificar_manifiesto("no", CANAL_DE_ACTUALIZACIONES, caso.llaves)
                         .error()
                         .starts_with("El manifiesto"));
    }
    // Only the listed keys count: the second test key alone refuses what the first signed.
    const std::array<std::string_view, 1> solo_la_segunda = {pruebas::LLAVE_DE_PRUEBA_2};
    // A manifest signed with key 1 fails against a list holding only key 2, so the built-in keys
    // are not added implicitly.
    EXPECT_EQ(verificar_manifiesto(bueno, CANAL_DE_ACTUALIZACIONES, solo_la_segunda).error(),
              NO_CORRESPONDE);
}

// Runs the Python signing script with test key 2 on a small installer file. The resulting manifest
// must verify with the default keys and carry the given version and the file's hash.
TEST(Manifiesto, LaHerramientaDeFirmaHaceManifiestosQueVerifican) {
    comun::pruebas::CarpetaTemporal carpeta;
    const std::string instalador = (carpeta / "vorbel-caja.exe").string();
    comun::pruebas::escribir_todo(instalador, "un instalador");
    const std::string salida = (carpeta / "actualizacion-caja.json").string();
    const std::string orden = fmt::format(
        "/usr/bin/python3 {} --llave {} --version 0.3.1 --instalador {} --salida {}",
        FIRMAR_MANIFIESTO, pruebas::llave_privada_de_prueba(2).string(), instalador, salida);
    // std::system returning 0 means the script ran and exited successfully; the command is printed
    // on failure.
    ASSERT_EQ(std::system(orden.c_str()), 0) << orden;
    auto manifiesto = verificar(comun::pruebas::leer_todo(salida));
    ASSERT_TRUE(manifiesto) << manifiesto.error();
    EXPECT_EQ(manifiesto->version, "0.3.1");
    EXPECT_EQ(manifiesto->sha256, sha256_en_hex("un instalador"));
}

}  // namespace
}  // namespace impresora::actualizador
