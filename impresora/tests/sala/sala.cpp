/*
 * Tests the pairing store. texto_de_sala writes exact JSON bytes for token and destination, and
 * guardar_sala writes sala.json by way of sala.json.tmp. preparar_sala keeps URL-safe text of
 * random bytes as the pending secret and returns the SHA-256 hex of that text. conectar_sala
 * checks the destination, turns the pending secret or a loaded token into the saved token and
 * bumps generacion, as do quitar_sala and olvidar_credencial. olvidar_credencial acts only when
 * the caller's generation is still current, and the last tests show the lock surviving poisoning
 * and file and memory agreeing under concurrent use.
 */
#include "impresora/src/sala/sala.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "comun/cripto.hpp"
#include "impresora/tests/sala/comun_de_sala.hpp"

namespace {

using impresora::Destino;
using impresora::pruebas::azar_fijo;
using impresora::pruebas::destino_de_prueba;
using impresora::pruebas::SalaDePrueba;
namespace fs = std::filesystem;

// 32 zero bytes encode to 43 'A's; the fingerprint hashes those characters, not the bytes.
const std::string CEROS(32, '\0');
// 32 bytes are 256 bits; at 6 bits per unpadded character that rounds up to 43 characters.
const std::string SECRETO_DE_CEROS(43, 'A');
// The expected fingerprint of SECRETO_DE_CEROS; ConElAzarDelSistema checks the same relation with
// comun::sha256_en_hex.
constexpr std::string_view HUELLA_DE_CEROS =
    "0f007385b6f9d4b7eeb2748605afe1a984a0a3bfa3f014d09e2a784ce9e5cd1a";

// Returns the 32 bytes 224 to 255. Their high bits reach the end of the encoding alphabet, so '-'
// and '_' show in the expected secret.
std::string bytes_altos() {
    std::string bytes;
    for (int b = 224; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

TEST(TextoDeSala, BytesExactos) {
    struct Caso {
        std::optional<std::string> token;
        std::optional<Destino> destino;
        std::string texto;
    };
    const Caso casos[] = {
        {std::nullopt, std::nullopt, R"({"token":null,"destino":null})"},
        {"abc", std::nullopt, R"({"token":"abc","destino":null})"},
        {std::nullopt, Destino{.api = "https://a", .sala = "wss://s", .impresora = "P", .ancho = 0},
         R"({"token":null,"destino":{"api":"https://a","sala":"wss://s","impresora":"P","ancho":0,"enviarSiempre":false}})"},
        {"t",
         Destino{.api = "", .sala = "", .impresora = "", .ancho = 65535, .enviarSiempre = true},
         R"({"token":"t","destino":{"api":"","sala":"","impresora":"","ancho":65535,"enviarSiempre":true}})"},
        {std::string("\"\\/\b\t\n\f\r\x01\x1f\x7f\0", 12),
         Destino{.api = "https://a?q=\"x\"",
                 .sala = "wss://s\\b",
                 .impresora = "Épson «TM» ñ €😀",
                 .ancho = 80},
         "{\"token\":\"\\\"\\\\/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\\u0000\",\"destino\":{\"api\":"
         "\"https://a?q=\\\"x\\\"\",\"sala\":\"wss://s\\\\b\",\"impresora\":\"Épson «TM» ñ "
         "€😀\",\"ancho\":80,\"enviarSiempre\":false}}"},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(impresora::texto_de_sala(caso.token, caso.destino), caso.texto);
    }
}

// The stale temporary file is longer than the new text, so the exact content at the next check
// also shows it was rewritten from the start and not patched in place.
TEST(GuardarSala, EscribeAtravesDeSalaJsonTmp) {
    comun::pruebas::CarpetaTemporal carpeta;
    // A stale temporary file of an earlier failed attempt is simply replaced.
    comun::pruebas::escribir_todo(carpeta / "sala.json.tmp", "resto viejo y mas largo");
    ASSERT_TRUE(impresora::guardar_sala(carpeta / "sala.json", "t", std::nullopt));
    EXPECT_EQ(comun::pruebas::leer_todo(carpeta / "sala.json"), R"({"token":"t","destino":null})");
    // After a successful save no temporary file is left behind.
    EXPECT_FALSE(fs::exists(carpeta / "sala.json.tmp"));
}

TEST(PrepararSala, GuardaElSecretoYDevuelveLaHuellaDeSusCaracteres) {
    SalaDePrueba prueba;
    // preparar_sala returns the fingerprint and keeps the 43-character secret pending in memory.
    EXPECT_EQ(impresora::preparar_sala(*prueba.sala, azar_fijo(CEROS)), HUELLA_DE_CEROS);
    EXPECT_EQ(prueba.estado().secreto_pendiente, SECRETO_DE_CEROS);

    // A second one replaces it; the URL-safe alphabet shows in it.
    EXPECT_EQ(impresora::preparar_sala(*prueba.sala, azar_fijo(bytes_altos())),
              "d90bad97384181273203dd0f8cc30e16a817bef7a51b026eb6bf0a7fcba3312a");
    impresora::EstadoSala estado = prueba.estado();
    EXPECT_EQ(estado.secreto_pendiente, "4OHi4-Tl5ufo6err7O3u7_Dx8vP09fb3-Pn6-_z9_v8");
    // Preparing never counts as a change, never sets the token and never writes the file.
    EXPECT_EQ(estado.generacion, 0u);
    EXPECT_FALSE(estado.token.has_value());
    EXPECT_FALSE(fs::exists(prueba.ruta()));
}

TEST(PrepararSala, ConElAzarDelSistema) {
    SalaDePrueba prueba;
    auto primera = impresora::preparar_sala(*prueba.sala);
    // Copied before the second call replaces the pending secret.
    std::string secreto = *prueba.estado().secreto_pendiente;
    auto segunda = impresora::preparar_sala(*prueba.sala);
    ASSERT_TRUE(primera && segunda);
    EXPECT_NE(*primera, *segunda);
    // The first fingerprint is the SHA-256 of the first secret's characters, in lowercase hex.
    EXPECT_EQ(*primera, comun::sha256_en_hex(secreto));
    for (const std::string& huella : {*primera, *segunda}) {
        EXPECT_EQ(huella.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(huella.size(), 64u);
    }
    std::string nuevo = *prueba.estado().secreto_pendiente;
    EXPECT_EQ(nuevo.size(), 43u);
    EXPECT_EQ(
        nuevo.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
}

TEST(PrepararSala, SinAzarNadaCambia) {
    SalaDePrueba prueba;
    ASSERT_TRUE(impresora::preparar_sala(*prueba.sala, azar_fijo(CEROS)));
    // A random source that fails leaves the error prefixed with "Sin azar: " and keeps the earlier
    // pending secret.
    auto fallido = impresora::preparar_sala(
        *prueba.sala, [](std::size_t) -> std::expected<std::string, std::string> {
            return std::unexpected("unexpected situation");
        });
    EXPECT_EQ(fallido, std::unexpected("Sin azar: unexpected situation"));
    EXPECT_EQ(prueba.estado().secreto_pendiente, SECRETO_DE_CEROS);
}

// With neither a pending secret nor a token there is nothing to pair: no generation bump and no
// file.
TEST(ConectarSala, SinPrepararNiTokenNoHayCredencial) {
    SalaDePrueba prueba;
    EXPECT_EQ(impresora::conectar_sala(*prueba.sala, destino_de_prueba()),
              std::unexpected("Primero hay que preparar"));
    EXPECT_EQ(prueba.estado().generacion, 0u);
    EXPECT_FALSE(fs::exists(prueba.ruta()));
}

// Connecting moves the pending secret into token, clears it from pending, sets generation 1 and
// writes the file.
TEST(ConectarSala, AtaElSecretoAlDestinoYLoGuarda) {
    SalaDePrueba prueba;
    ASSERT_TRUE(impresora::preparar_sala(*prueba.sala, azar_fijo(CEROS)));
    ASSERT_TRUE(impresora::conectar_sala(*prueba.sala, destino_de_prueba()));

    impresora::EstadoSala estado = prueba.estado();
    EXPECT_EQ(estado.token, SECRETO_DE_CEROS);
    EXPECT_EQ(estado.destino, destino_de_prueba());
    EXPECT_FALSE(estado.secreto_pendiente.has_value());
    EXPECT_EQ(estado.generacion, 1u);
    EXPECT_EQ(prueba.archivo(),
              R"({"token":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","destino":{"api":")" +
                  destino_de_prueba().api + R"(","sala":")" + destino_de_prueba().sala +
                  R"(","impresora":"Caja 1","ancho":48,"enviarSiempre":false}})");

    // Without a new secret the token stays and only the destination changes.
    Destino otro = destino_de_prueba("Cocina");
    otro.api = "https://tienda.example.org/api";
    // With nothing pending the stored token is reused, and the generation still rises, to 2.
    ASSERT_TRUE(impresora::conectar_sala(*prueba.sala, otro));
    estado = prueba.estado();
    EXPECT_EQ(estado.token, SECRETO_DE_CEROS);
    EXPECT_EQ(estado.destino, otro);
    EXPECT_EQ(estado.generacion, 2u);
    EXPECT_EQ(prueba.archivo(), impresora::texto_de_sala(SECRETO_DE_CEROS, otro));
}

TEST(ConectarSala, UnTokenLeidoDelArchivoSirveDeCredencial) {
    // A Guardado given at construction supplies the token, so conectar_sala works without
    // preparar_sala.
    SalaDePrueba prueba(impresora::Guardado{.token = "guardado"});
    ASSERT_TRUE(impresora::conectar_sala(*prueba.sala, destino_de_prueba()));
    EXPECT_EQ(prueba.estado().token, "guardado");
    EXPECT_EQ(prueba.archivo(), impresora::texto_de_sala("guardado", destino_de_prueba()));
}

TEST(ConectarSala, DestinosNoPermitidosNombranPrimeroLaApi) {
    SalaDePrueba prueba;
    ASSERT_TRUE(impresora::preparar_sala(*prueba.sala, azar_fijo(CEROS)));
    Destino ambos = destino_de_prueba();
    ambos.api = "https://api.malo.example";
    ambos.sala = "ws://salas.relevo.example.com";
    // When both URLs fail the error names the API URL, so that one is checked first. A refused
    // destination leaves the pending secret, generation and disk unchanged.
    EXPECT_EQ(impresora::conectar_sala(*prueba.sala, ambos),
              std::unexpected("Destino no permitido: https://api.malo.example"));
    Destino solo_sala = destino_de_prueba();
    solo_sala.sala = "ws://salas.relevo.example.com";
    EXPECT_EQ(impresora::conectar_sala(*prueba.sala, solo_sala),
              std::unexpected("Destino no permitido: ws://salas.relevo.example.com"));

    impresora::EstadoSala estado = prueba.estado();
    EXPECT_EQ(estado.secreto_pendiente, SECRETO_DE_CEROS);
    EXPECT_EQ(estado.generacion, 0u);
    EXPECT_FALSE(fs::exists(prueba.ruta()));
}

TEST(ConectarSala, DireccionesConControlesOBlancosNoSirvenYNadaSeEscribe) {
    // On a loopback host, which the host check lets through on any scheme.
    const std::string sanas[] = {"http://127.0.0.1:19338/api", "ws://127.0.0.1:19339/x"};
    // Each bad byte is put into each field in turn, inside an otherwise valid loopback address,
    // with "y" after it so it never sits at the end.
    const std::string malos[] = {"\r", "\n", std::string(1, '\0'), " ", "\t", "\r\nX-Inyectado: 1"};
    for (std::size_t campo = 0; campo < 2; ++campo) {
        for (const std::string& malo : malos) {
            // A fresh store per case, so no failed attempt carries state into the next.
            SalaDePrueba prueba;
            ASSERT_TRUE(impresora::preparar_sala(*prueba.sala, azar_fijo(CEROS)));
            Destino destino = destino_de_prueba();
            destino.api = sanas[0];
            destino.sala = sanas[1];
            // Selects the api field when campo is 0 and the sala field otherwise.
            std::string& direccion = campo == 0 ? destino.api : destino.sala;
            direccion += malo + "y";
            // Kept to build the expected message, which quotes the address exactly as given.
            const std::string escrita = direccion;
            EXPECT_EQ(impresora::conectar_sala(*prueba.sala, destino),
                      std::unexpected("Destino no valido: " + escrita))
                << campo << " " << testing::PrintToString(malo);
            EXPECT_FALSE(fs::exists(prueba.ruta()));
            impresora::EstadoSala estado = prueba.estado();
            EXPECT_EQ(estado.secreto_pendiente, SECRETO_DE_CEROS);
            EXPECT_EQ(estado.generacion, 0u);
            EXPECT_FALSE(estado.destino);
        }
    }
    // The same addresses without the bad bytes pair.
    SalaDePrueba prueba;
    ASSERT_TRUE(impresora::preparar_sala(*prueba.sala, azar_fijo(CEROS)));
    Destino sano = destino_de_prueba();
    sano.api = sanas[0];
    sano.sala = sanas[1];
    // The same store state and addresses succeed here, so the failures above come from the bytes
    // alone.
    EXPECT_TRUE(impresora::conectar_sala(*prueba.sala, sano));
}

TEST(QuitarSala, OlvidaTodoYBorraElArchivo) {
    SalaDePrueba prueba;
    ASSERT_TRUE(impresora::preparar_sala(*prueba.sala, azar_fijo(CEROS)));
    ASSERT_TRUE(impresora::conectar_sala(*prueba.sala, destino_de_prueba()));
    ASSERT_TRUE(impresora::preparar_sala(*prueba.sala, azar_fijo(CEROS)));
    // quitar_sala clears the token, the destination and the pending secret, deletes the file, and
    // bumps the generation from 1 to 2.
    ASSERT_TRUE(impresora::quitar_sala(*prueba.sala));
    impresora::EstadoSala estado = prueba.estado();
    EXPECT_FALSE(estado.token || estado.destino || estado.secreto_pendiente);
    EXPECT_EQ(estado.generacion, 2u);
    EXPECT_FALSE(fs::exists(prueba.ruta()));

    // With nothing paired and no file it still succeeds and counts a change.
    ASSERT_TRUE(impresora::quitar_sala(*prueba.sala));
    EXPECT_EQ(prueba.estado().generacion, 3u);
}

TEST(OlvidarCredencial, SoloConLaGeneracionVista) {
    SalaDePrueba prueba;
    ASSERT_TRUE(impresora::preparar_sala(*prueba.sala, azar_fijo(CEROS)));
    ASSERT_TRUE(impresora::conectar_sala(*prueba.sala, destino_de_prueba()));
    ASSERT_TRUE(impresora::preparar_sala(*prueba.sala, azar_fijo(bytes_altos())));
    // At this point generation is 1, a token is saved and a second secret is pending.
    std::string antes = prueba.archivo();

    // The page re-paired after the relay copied generation 0: nothing changes.
    impresora::olvidar_credencial(*prueba.sala, 0);
    EXPECT_EQ(prueba.estado().generacion, 1u);
    EXPECT_EQ(prueba.archivo(), antes);

    // With the current generation, token and destination are cleared but the pending secret stays.
    // The file is rewritten with nulls rather than deleted, unlike quitar_sala.
    impresora::olvidar_credencial(*prueba.sala, 1);
    impresora::EstadoSala estado = prueba.estado();
    EXPECT_FALSE(estado.token || estado.destino);
    EXPECT_EQ(estado.secreto_pendiente, "4OHi4-Tl5ufo6err7O3u7_Dx8vP09fb3-Pn6-_z9_v8");
    EXPECT_EQ(estado.generacion, 2u);
    EXPECT_EQ(prueba.archivo(), R"({"token":null,"destino":null})");
}

TEST(Emparejamiento, UnCandadoEnvenenadoSigueSirviendo) {
    SalaDePrueba prueba;
    try {
        // The exception unwinds while the guard is held, which poisons the lock and leaves the
        // half-made secret in place.
        auto estado = prueba.sala->emparejamiento.bloquear();
        estado->secreto_pendiente = "a medio hacer";
        throw std::runtime_error("falla con el candado tomado");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(prueba.sala->emparejamiento.envenenado());
    // A poisoned lock still grants access, and the state left inside it is used as is: the partial
    // secret becomes the token.
    ASSERT_TRUE(impresora::conectar_sala(*prueba.sala, destino_de_prueba()));
    EXPECT_EQ(prueba.estado().token, "a medio hacer");
    ASSERT_TRUE(impresora::preparar_sala(*prueba.sala, azar_fijo(CEROS)));
    impresora::olvidar_credencial(*prueba.sala, 1);
    EXPECT_EQ(prueba.archivo(), R"({"token":null,"destino":null})");
    ASSERT_TRUE(impresora::quitar_sala(*prueba.sala));
    // Generation counts conectar (1), olvidar_credencial with the current generation (2) and
    // quitar_sala (3).
    EXPECT_EQ(prueba.estado().generacion, 3u);
}

// Many threads pair, unpair and forget at once while readers check, under the lock, that the
// file on disk always says what the memory says.
TEST(Emparejamiento, ArchivoYMemoriaNuncaDiscrepanBajoCarga) {
    SalaDePrueba prueba;
    impresora::Sala& sala = *prueba.sala;
    // With no file, memory must hold neither token nor destination; otherwise the file bytes must
    // equal texto_de_sala of memory. The error_code overload keeps exists from throwing.
    auto coincide = [&](const impresora::EstadoSala& estado) {
        std::error_code error;
        if (!fs::exists(sala.ruta, error)) {
            return !estado.token && !estado.destino;
        }
        return comun::pruebas::leer_todo(sala.ruta) ==
               impresora::texto_de_sala(estado.token, estado.destino);
    };

    constexpr int HILOS = 8;
    constexpr int VUELTAS = 300;
    std::atomic<int> discrepancias = 0;
    std::atomic<int> fallos = 0;
    {
        // The jthreads join when this block ends, so the counters are final by the checks below.
        std::vector<std::jthread> hilos;
        for (int h = 0; h < HILOS; ++h) {
            hilos.emplace_back([&, h] {
                // Seeding by thread index makes each thread pick the same operations every run,
                // although their interleaving still varies.
                std::mt19937 azar(static_cast<unsigned>(h));
                for (int i = 0; i < VUELTAS; ++i) {
                    // Five choices: prepare, connect, remove, forget with the generation just
                    // seen, or check file against memory.
                    switch (azar() % 5) {
                        case 0:
                            fallos += !impresora::preparar_sala(sala).has_value();
                            break;
                        case 1: {
                            auto conectado = impresora::conectar_sala(
                                sala,
                                destino_de_prueba(std::string("P").append(std::to_string(h))));
                            // Another thread may have consumed or cleared the secret, so only this
                            // refusal is expected; any other error counts as a failure.
                            fallos += !conectado && conectado.error() != "Primero hay que preparar";
                            break;
                        }
                        case 2:
                            fallos += !impresora::quitar_sala(sala).has_value();
                            break;
                        case 3: {
                            // The guard is released at the end of this statement, so another
                            // thread may change the generation first, and then olvidar_credencial
                            // must do nothing.
                            std::uint64_t vista = sala.emparejamiento.bloquear()->generacion;
                            impresora::olvidar_credencial(sala, vista);
                            break;
                        }
                        default: {
                            // The check runs while holding the lock, so memory and file are read
                            // with no pairing change between them.
                            auto estado = sala.emparejamiento.bloquear();
                            discrepancias += !coincide(*estado);
                            break;
                        }
                    }
                }
            });
        }
    }
    EXPECT_EQ(fallos, 0);
    EXPECT_EQ(discrepancias, 0);
    EXPECT_TRUE(coincide(prueba.estado()));
    // No temporary file is left after all threads finish.
    EXPECT_FALSE(fs::exists(sala.ruta.string() + ".tmp"));
}

}  // namespace
