/*
 * Drives ColaWindows through a scripted spooler object and checks two things for each case: the
 * value it returns and the exact sequence of spooler calls recorded in `llamadas`, buffer sizes
 * included. Puerto builds one spooler object, a fake clock and a collector. The collector stores
 * each watch the queue hands out instead of running it, so printing tests can count watches and
 * later run one by hand. The listing tests cover the sized enumeration, the default-printer lookup
 * and the conversion of text. The printing tests cover a failure at each step from open to close.
 * The watcher tests run vigilar_trabajo against scripted poll answers, and time moves only when
 * the watcher sleeps.
 */
#include "impresora/src/windows/cola.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "impresora/tests/registro_de_prueba.hpp"
#include "impresora/tests/windows/winspool_falso.hpp"

namespace {

using impresora::Fallo;
using impresora::FalloDeImpresion;
using impresora::Impresora;
using impresora::NoExiste;
using impresora::windows::ColaWindows;
using impresora::windows::RegistroDeImpresora;
using impresora::windows::pruebas::WinspoolFalso;
using Llamadas = std::vector<std::string>;

// Reuses the spooler object's own code, whose message text "Access is denied." is what the
// expected strings below end with.
constexpr impresora::windows::CodigoDeWindows DENEGADO = WinspoolFalso::ACCESO_DENEGADO;
// A code the tests expect to have no message text, so expected errors end right after the colon
// and space.
constexpr impresora::windows::CodigoDeWindows SIN_TEXTO = 0x8007FFFF;

// Minutes of watching in no time: the clock moves only when the watcher sleeps.
struct RelojFalso {
    // Starts well past the clock's epoch, and the tests here read only differences from it, such
    // as `reloj_.ahora - inicio`.
    std::chrono::steady_clock::time_point ahora{std::chrono::hours(1000)};
    // The lambdas capture `this`, so the RelojFalso must outlive every queue or watch given this
    // Tiempo. Puerto and the fixture satisfy this by holding the clock as a member.
    impresora::Tiempo tiempo() {
        return {.ahora = [this] { return ahora; },
                .dormir = [this](std::chrono::steady_clock::duration pausa) { ahora += pausa; }};
    }
};

// A spooler fake, the watches the port starts (kept, not run) and a port over both.
struct Puerto {
    // Shared with the queue so the test can still script answers and read `llamadas` after handing
    // the object over.
    std::shared_ptr<WinspoolFalso> winspool = std::make_shared<WinspoolFalso>();
    RelojFalso reloj;
    // Because stored watches are never run here, listing and printing tests see no GetJobW calls
    // unless a test invokes a watch itself.
    std::vector<std::function<void()>> vigilancias;
    // Declared after winspool, reloj and vigilancias, so all three already exist when the queue is
    // built from them. The launcher captures `this`, so each test builds its Puerto in place and
    // never copies it.
    ColaWindows cola{winspool, reloj.tiempo(), [this](std::function<void()> vigilancia) {
                         vigilancias.push_back(std::move(vigilancia));
                     }};
};

// ---- The printer list ----

TEST(ListaDeWindows, SinImpresorasNoHayMasLlamadasNiFallo) {
    // With no printers scripted, the first sizing call is expected to be the only call: no second
    // EnumPrintersW and no default-printer lookup.
    Puerto puerto;
    auto lista = puerto.cola.listar();
    ASSERT_TRUE(lista.has_value());
    EXPECT_TRUE(lista->empty());
    EXPECT_EQ(puerto.winspool->llamadas, Llamadas{"EnumPrintersW(0)"});
}

TEST(ListaDeWindows, CadaRegistroDaUnaImpresoraEnElOrdenDeWindows) {
    Puerto puerto;
    // The expected 0 and then 900 show the two-step pattern: a first call with no buffer learns
    // the size, and a second call passes exactly that size.
    puerto.winspool->tamano_impresoras = 900;
    // Fields are name, driver and port, then two numbers that feed the state column. The expected
    // list traces them: 0x80|0x1, or a fourth field of 0x400, reads "sin conexión"; 0x10|0x1 reads
    // "sin papel"; 0x1|0x2 reads "pausada", not "con error"; a lone 0x8 still reads "lista".
    puerto.winspool->impresoras = std::vector<RegistroDeImpresora>{
        {u"Zeta", u"Generic / Text Only", u"USB001", 0, 0},
        {u"EPSON TM-T20", u"EPSON TM-T20 Receipt", u"ESDPRT001", 0, 0x80 | 0x1},
        {u"Cocina", u"Generic", u"IP_10.0.0.9", 0x400, 0},
        {u"Barra", u"Generic", u"LPT1:", 0, 0x10 | 0x1},
        {u"Caja 2", u"Generic", u"COM1:", 0, 0x1 | 0x2},
        {u"Atascada", u"Generic", u"COM2:", 0, 0x8},
        {u"Error", u"Generic", u"COM3:", 0, 0x2},
    };
    puerto.winspool->tamano_predeterminada = 13;
    // The size counts the terminating zero: 12 characters plus one, so the name compared is
    // everything before that zero.
    puerto.winspool->predeterminada = std::u16string(u"EPSON TM-T20\0", 13);

    auto lista = puerto.cola.listar();
    ASSERT_TRUE(lista.has_value()) << lista.error();
    const std::vector<Impresora> esperada = {
        {"Zeta", false, false, "Generic / Text Only", "USB001", "lista"},
        {"EPSON TM-T20", true, false, "EPSON TM-T20 Receipt", "ESDPRT001", "sin conexión"},
        {"Cocina", false, false, "Generic", "IP_10.0.0.9", "sin conexión"},
        {"Barra", false, false, "Generic", "LPT1:", "sin papel"},
        {"Caja 2", false, false, "Generic", "COM1:", "pausada"},
        {"Atascada", false, false, "Generic", "COM2:", "lista"},
        {"Error", false, false, "Generic", "COM3:", "con error"},
    };
    // The order is the spooler's record order, not sorted, and only the record whose name equals
    // the default is flagged.
    EXPECT_EQ(*lista, esperada);
    EXPECT_EQ(puerto.winspool->llamadas,
              (Llamadas{"EnumPrintersW(0)", "EnumPrintersW(900)", "GetDefaultPrinterW(0)",
                        "GetDefaultPrinterW(13)"}));
}

TEST(ListaDeWindows, LaPredeterminadaSeComparaExactaYSoloConNombresValidos) {
    struct Caso {
        const char* que;
        std::uint32_t tamano;
        // nullopt scripts the second GetDefaultPrinterW call to fail.
        std::optional<std::u16string> bufer;
        std::vector<bool> marcadas;  // "Caja", "caja", the ill-formed name
    };
    // Traced cases: size 8 with "Caja\0xy\0" compares only "Caja", so only the first record is
    // flagged; "caja" flags only the second, so case counts; size 0 means no default even though
    // the buffer holds "Caja". A record whose name has an unpaired surrogate is never flagged.
    const Caso casos[] = {
        {"the buffer up to its first zero",
         8,
         std::u16string(u"Caja\0xy\0", 8),
         {true, false, false}},
        {"a buffer without a zero, whole", 4, u"Caja", {true, false, false}},
        {"letter case counts", 5, std::u16string(u"caja\0", 5), {false, true, false}},
        {"no trimming", 6, std::u16string(u"Caja \0", 6), {false, false, false}},
        {"no default printer", 0, u"Caja", {false, false, false}},
        {"the second call fails", 5, std::nullopt, {false, false, false}},
        {"the default is the ill-formed name",
         6,
         std::u16string(u"Mal\xD800\0", 5),
         {false, false, false}},
    };
    for (const Caso& caso : casos) {
        Puerto puerto;
        puerto.winspool->tamano_impresoras = 500;
        puerto.winspool->impresoras = std::vector<RegistroDeImpresora>{
            {u"Caja", u"d", u"p", 0, 0},
            {u"caja", u"d", u"p", 0, 0},
            {u"Mal\xD800", u"d", u"p", 0, 0},
        };
        puerto.winspool->tamano_predeterminada = caso.tamano;
        puerto.winspool->predeterminada = caso.bufer;
        auto lista = puerto.cola.listar();
        ASSERT_TRUE(lista.has_value());
        std::vector<bool> marcadas;
        for (const Impresora& una : *lista) {
            marcadas.push_back(una.predeterminada);
        }
        EXPECT_EQ(marcadas, caso.marcadas) << caso.que;
        // The ill-formed record keeps its place in the list with an empty name rather than being
        // dropped.
        EXPECT_EQ(lista->at(2).nombre, "") << caso.que;
    }
}

TEST(ListaDeWindows, LosTextosFaltantesOMalFormadosQuedanVacios) {
    Puerto puerto;
    puerto.winspool->tamano_impresoras = 300;
    // One record has every text missing. The other has a lone low surrogate in the driver and a
    // lone high surrogate in the port. Each bad text becomes empty on its own, while the name with
    // a character outside the basic plane converts intact.
    puerto.winspool->impresoras = std::vector<RegistroDeImpresora>{
        {std::nullopt, std::nullopt, std::nullopt, 0, 0},
        {u"Recibos \U0001F9FE", u"\xDC00 driver", u"puerto \xD83E", 0, 0},
    };
    auto lista = puerto.cola.listar();
    ASSERT_TRUE(lista.has_value());
    EXPECT_EQ(*lista,
              (std::vector<Impresora>{{"", false, false, "", "", "lista"},
                                      {"Recibos \U0001F9FE", false, false, "", "", "lista"}}));
}

TEST(ListaDeWindows, SiWindowsNoDaLaListaSoloQuedaElTexto) {
    struct Caso {
        impresora::windows::CodigoDeWindows codigo;
        std::string texto;
    };
    const Caso casos[] = {
        {DENEGADO, "Windows no dio la lista de impresoras: Access is denied."},
        {SIN_TEXTO, "Windows no dio la lista de impresoras: "},
    };
    for (const Caso& caso : casos) {
        Puerto puerto;
        puerto.winspool->tamano_impresoras = 300;
        // A failing second enumeration becomes the error string: a fixed prefix plus the message
        // for the code, which is empty for SIN_TEXTO.
        puerto.winspool->impresoras = std::unexpected(caso.codigo);
        EXPECT_EQ(puerto.cola.listar(), std::unexpected(caso.texto));
        // Exactly two calls, so a failed enumeration stops before any default-printer lookup.
        EXPECT_EQ(puerto.winspool->llamadas, (Llamadas{"EnumPrintersW(0)", "EnumPrintersW(300)"}));
    }
}

// ---- Printing ----

// Sets one spooler call to fail (or answer oddly) for a case of the table.
using Preparacion = std::function<void(WinspoolFalso&)>;

TEST(ImprimirEnWindows, CadaFalloDejaCorrerSoloLasLlamadasQueLeTocan) {
    // Texts shared by every case. The document name and the RAW data type appear inside the
    // StartDocPrinterW record.
    const std::string abrir = "OpenPrinterW(Caja)";
    const std::string documento = "StartDocPrinterW(Cuenta mesa 4, RAW)";
    struct Caso {
        const char* que;
        Preparacion preparar;
        impresora::ResultadoDeImpresion resultado;
        Llamadas llamadas;
    };
    // In every case below, a successful OpenPrinterW is followed by ClosePrinter. A successful
    // StartDocPrinterW is followed by EndDocPrinter, and an attempted StartPagePrinter is followed
    // by EndPagePrinter even when it failed. On success the result 7 is the job number from
    // StartDocPrinterW; "hola\n" is the 5 bytes in WritePrinter(5).
    const Caso casos[] = {
        {"success",
         [](WinspoolFalso&) {},
         7,
         {abrir, "GetPrinterDriverW(0)", documento, "StartPagePrinter", "WritePrinter(5)",
          "EndPagePrinter", "EndDocPrinter", "ClosePrinter"}},
        {"unknown printer",
         [](WinspoolFalso& w) { w.apertura = std::unexpected(0x80070709u); },
         std::unexpected(NoExiste{"No existe la impresora \"Caja\""}),
         {abrir}},
        {"printer refused",
         [](WinspoolFalso& w) { w.apertura = std::unexpected(DENEGADO); },
         std::unexpected(Fallo{"No se pudo abrir \"Caja\": Access is denied."}),
         {abrir}},
        {"document refused",
         [](WinspoolFalso& w) { w.documento = std::unexpected(DENEGADO); },
         std::unexpected(Fallo{"\"Caja\" no aceptó el trabajo: Access is denied."}),
         {abrir, "GetPrinterDriverW(0)", documento, "ClosePrinter"}},
        {"page refused",
         [](WinspoolFalso& w) { w.pagina = std::unexpected(DENEGADO); },
         std::unexpected(Fallo{"\"Caja\" no recibió el ticket: Access is denied."}),
         {abrir, "GetPrinterDriverW(0)", documento, "StartPagePrinter", "EndPagePrinter",
          "EndDocPrinter", "ClosePrinter"}},
        {"write refused, no text for the code",
         [](WinspoolFalso& w) { w.escritura = std::unexpected(SIN_TEXTO); },
         std::unexpected(Fallo{"\"Caja\" no recibió el ticket: "}),
         {abrir, "GetPrinterDriverW(0)", documento, "StartPagePrinter", "WritePrinter(5)",
          "EndPagePrinter", "EndDocPrinter", "ClosePrinter"}},
        {"short write",
         [](WinspoolFalso& w) { w.escritura = 3u; },
         std::unexpected(Fallo{"\"Caja\" recibió 3 de 5 bytes"}),
         {abrir, "GetPrinterDriverW(0)", documento, "StartPagePrinter", "WritePrinter(5)",
          "EndPagePrinter", "EndDocPrinter", "ClosePrinter"}},
        {"document not closed",
         [](WinspoolFalso& w) { w.fin_del_documento = std::unexpected(DENEGADO); },
         std::unexpected(Fallo{"\"Caja\" no cerró el trabajo: Access is denied."}),
         {abrir, "GetPrinterDriverW(0)", documento, "StartPagePrinter", "WritePrinter(5)",
          "EndPagePrinter", "EndDocPrinter", "ClosePrinter"}},
        {"a failed page outranks a failed end",
         [](WinspoolFalso& w) {
             // When both fail, the earlier step's message is kept and the end-of-document code is
             // dropped.
             w.pagina = std::unexpected(DENEGADO);
             w.fin_del_documento = std::unexpected(SIN_TEXTO);
         },
         std::unexpected(Fallo{"\"Caja\" no recibió el ticket: Access is denied."}),
         {abrir, "GetPrinterDriverW(0)", documento, "StartPagePrinter", "EndPagePrinter",
          "EndDocPrinter", "ClosePrinter"}},
        {"a short write outranks a failed end",
         [](WinspoolFalso& w) {
             // Zero bytes written also counts as a short write, and it wins over the failing
             // EndDocPrinter.
             w.escritura = 0u;
             w.fin_del_documento = std::unexpected(DENEGADO);
         },
         std::unexpected(Fallo{"\"Caja\" recibió 0 de 5 bytes"}),
         {abrir, "GetPrinterDriverW(0)", documento, "StartPagePrinter", "WritePrinter(5)",
          "EndPagePrinter", "EndDocPrinter", "ClosePrinter"}},
    };
    for (const Caso& caso : casos) {
        Puerto puerto;
        caso.preparar(*puerto.winspool);
        // A fresh Puerto per case, so recorded calls and stored watches never carry over between
        // cases.
        EXPECT_EQ(puerto.cola.enviar("Caja", "hola\n", "Cuenta mesa 4"), caso.resultado)
            << caso.que;
        EXPECT_EQ(puerto.winspool->llamadas, caso.llamadas) << caso.que;
        // Only a job the spooler holds whole is watched.
        EXPECT_EQ(puerto.vigilancias.size(), caso.resultado ? 1u : 0u) << caso.que;
    }
}

TEST(ImprimirEnWindows, ElDriverEligeElTipoDeDatosSinPoderHacerFallarElTrabajo) {
    struct Caso {
        std::uint32_t tamano;
        std::optional<std::uint32_t> atributos;
        std::string tipo;
        Llamadas consultas;
    };
    // The first field is the size that GetPrinterDriverW(0) reports, and 0 means no second call
    // and RAW. A failed second call (nullopt) also gives RAW instead of failing the job. 0x2,
    // alone or with 0x1, gives XPS_PASS, while 0x1 alone stays RAW.
    const Caso casos[] = {
        {0, 0x2, "RAW", {"GetPrinterDriverW(0)"}},
        {558, std::nullopt, "RAW", {"GetPrinterDriverW(0)", "GetPrinterDriverW(558)"}},
        {558, 0x1, "RAW", {"GetPrinterDriverW(0)", "GetPrinterDriverW(558)"}},
        {558, 0x2, "XPS_PASS", {"GetPrinterDriverW(0)", "GetPrinterDriverW(558)"}},
        {558, 0x3, "XPS_PASS", {"GetPrinterDriverW(0)", "GetPrinterDriverW(558)"}},
    };
    for (const Caso& caso : casos) {
        Puerto puerto;
        puerto.winspool->tamano_driver = caso.tamano;
        puerto.winspool->atributos_driver = caso.atributos;
        // Every case still prints, so the driver lookup only chooses the data type.
        ASSERT_EQ(puerto.cola.enviar("Caja", "x", "Ticket"), 7u);
        Llamadas esperadas = {"OpenPrinterW(Caja)"};
        esperadas.insert(esperadas.end(), caso.consultas.begin(), caso.consultas.end());
        esperadas.push_back("StartDocPrinterW(Ticket, " + caso.tipo + ")");
        // Compares only the prefix up to StartDocPrinterW; the rest of the sequence is checked by
        // the test above.
        Llamadas primeras(puerto.winspool->llamadas.begin(),
                          puerto.winspool->llamadas.begin() + esperadas.size());
        EXPECT_EQ(primeras, esperadas);
    }
}

TEST(ImprimirEnWindows, LosBytesYLosTextosLleganTalCual) {
    Puerto puerto;
    // The explicit length of 12 keeps the embedded zero bytes, which a plain literal would cut at
    // the first zero.
    const std::string ticket("\x1b@Hola\x00\xff\n\x1dV\x00", 12);
    ASSERT_EQ(puerto.cola.enviar("Cocina ñ \U0001F9FE", ticket, "¡Hola, señor!"), 7u);
    EXPECT_EQ(puerto.winspool->escrito, ticket);
    EXPECT_EQ(puerto.winspool->llamadas.front(), "OpenPrinterW(Cocina ñ \U0001F9FE)");
    // Index 2 because OpenPrinterW and GetPrinterDriverW(0) come first when the driver size is the
    // default.
    EXPECT_EQ(puerto.winspool->llamadas.at(2), "StartDocPrinterW(¡Hola, señor!, RAW)");
}

// ---- The watcher ----

// Watches through a fake spooler, with the log in a file of its own.
class VigilanteDeWindows : public ::testing::Test {
  protected:
    std::string registro() const { return registro_.contenido(); }

    // Watches job 7 of "Caja" and gives back the spooler calls it made.
    Llamadas vigilar(WinspoolFalso& winspool) {
        // Runs the watch on the test's own thread and returns only when it ends, so the recorded
        // calls are complete.
        impresora::windows::vigilar_trabajo(winspool, "Caja", 7, reloj_.tiempo());
        return winspool.llamadas;
    }

    impresora::pruebas::RegistroDePrueba registro_;
    RelojFalso reloj_;
};

// Expected calls for `veces` polls, each a sizing GetJobW with 0 followed by a fetch with the
// reported size; consultas(2, 64) gives four entries.
Llamadas consultas(int veces, std::uint32_t tamano) {
    Llamadas llamadas;
    for (int i = 0; i < veces; ++i) {
        llamadas.push_back("GetJobW(7, 0)");
        llamadas.push_back(fmt::format("GetJobW(7, {})", tamano));
    }
    return llamadas;
}

// Concatenates the lists in order, so expectations read as open, polls, then closing calls.
Llamadas unir(std::initializer_list<Llamadas> partes) {
    Llamadas todas;
    for (const Llamadas& parte : partes) {
        todas.insert(todas.end(), parte.begin(), parte.end());
    }
    return todas;
}

TEST_F(VigilanteDeWindows, SinPoderAbrirLaImpresoraTerminaCalladoYSinCerrar) {
    WinspoolFalso winspool;
    // With no handle opened there is nothing to close, so no ClosePrinter and no log line.
    winspool.apertura = std::unexpected(0x80070709u);
    EXPECT_EQ(vigilar(winspool), Llamadas{"OpenPrinterW(Caja)"});
    EXPECT_EQ(registro(), "");
}

TEST_F(VigilanteDeWindows, UnTrabajoQueYaNoSePuedeConsultarTerminaLaVigilancia) {
    struct Caso {
        const char* que;
        // Each answer pairs the size the sizing call reports with the status the fetch returns,
        // and nullopt makes the fetch fail. A size of 0, or no answers at all, ends the watch
        // after the sizing call alone. Status 0x10 keeps watching, and 0x10|0x80 ends it.
        std::deque<std::pair<std::uint32_t, std::optional<std::uint32_t>>> respuestas;
        Llamadas llamadas;
    };
    const Caso casos[] = {
        {"gone at the first poll", {}, {"OpenPrinterW(Caja)", "GetJobW(7, 0)", "ClosePrinter"}},
        {"gone at the third poll",
         {{64, 0x8}, {64, 0x8}, {0, std::nullopt}},
         unir({{"OpenPrinterW(Caja)"}, consultas(2, 64), {"GetJobW(7, 0)", "ClosePrinter"}})},
        {"the fetch fails",
         {{64, std::nullopt}},
         unir({{"OpenPrinterW(Caja)"}, consultas(1, 64), {"ClosePrinter"}})},
        {"printed",
         {{64, 0x10}, {64, 0x10 | 0x80}},
         unir({{"OpenPrinterW(Caja)"}, consultas(2, 64), {"ClosePrinter"}})},
    };
    for (const Caso& caso : casos) {
        WinspoolFalso winspool;
        winspool.consultas = caso.respuestas;
        EXPECT_EQ(vigilar(winspool), caso.llamadas) << caso.que;
    }
    // None of these endings writes to the log.
    EXPECT_EQ(registro(), "");
}

TEST_F(VigilanteDeWindows, UnTrabajoDetenidoSeBorraAlCumplirDosMinutos) {
    WinspoolFalso winspool;
    winspool.consultas = {{96, 0x8}};  // only spooling, for good
    const auto inicio = reloj_.ahora;
    // The watcher sleeps five seconds before each poll. After 24 sleeps a job that shows only 0x8
    // reaches the 120-second limit and is deleted, and the deletion is logged.
    EXPECT_EQ(vigilar(winspool), unir({{"OpenPrinterW(Caja)"},
                                       consultas(24, 96),
                                       {"SetJobW(7, JOB_CONTROL_DELETE)", "ClosePrinter"}}));
    EXPECT_EQ(reloj_.ahora - inicio, std::chrono::seconds(120));
    EXPECT_EQ(registro(),
              "[2025-01-02 03:04:05] ERROR Se cancelo el trabajo 7: seguia atorado en la cola de "
              "\"Caja\". Asi no sale despues, sin nadie enfrente\n");
}

TEST_F(VigilanteDeWindows, UnTrabajoQueImprimeTieneDiezMinutos) {
    WinspoolFalso winspool;
    winspool.consultas = {{96, 0x10}};
    const auto inicio = reloj_.ahora;
    EXPECT_EQ(vigilar(winspool), unir({{"OpenPrinterW(Caja)"},
                                       consultas(120, 96),
                                       {"SetJobW(7, JOB_CONTROL_DELETE)", "ClosePrinter"}}));
    // A job showing 0x10 gets 120 polls, five times the stuck-job limit, before it is deleted.
    EXPECT_EQ(reloj_.ahora - inicio, std::chrono::seconds(600));
}

TEST_F(VigilanteDeWindows, SiWindowsNoDejaBorrarloSeRegistraUnaVezConSuTexto) {
    WinspoolFalso winspool;
    winspool.consultas = {{96, 0x10 | 0x40}};  // printing, but out of paper
    winspool.borrado = std::unexpected(DENEGADO);
    // Out of paper puts the job back on the two-minute limit despite 0x10. The denied deletion is
    // logged once with its message, and ClosePrinter still follows.
    EXPECT_EQ(vigilar(winspool), unir({{"OpenPrinterW(Caja)"},
                                       consultas(24, 96),
                                       {"SetJobW(7, JOB_CONTROL_DELETE)", "ClosePrinter"}}));
    EXPECT_EQ(registro(),
              "[2025-01-02 03:04:05] ERROR El trabajo 7 sigue atorado en la cola de \"Caja\" y no "
              "se pudo cancelar: Access is denied.\n");
}

TEST_F(VigilanteDeWindows, ElVigilanteQueLanzaLaImpresionSigueAlMismoTrabajo) {
    Puerto puerto;
    // StartDocPrinterW returns 41, which becomes both the result and the job number the stored
    // watch polls.
    puerto.winspool->documento = 41u;
    ASSERT_EQ(puerto.cola.enviar("Caja", "x", "Ticket"), 41u);
    ASSERT_EQ(puerto.vigilancias.size(), 1u);
    // Clearing the calls separates the printing calls from the watch's own.
    puerto.winspool->llamadas.clear();
    puerto.vigilancias.front()();  // job 41 is already gone
    EXPECT_EQ(puerto.winspool->llamadas,
              (Llamadas{"OpenPrinterW(Caja)", "GetJobW(41, 0)", "ClosePrinter"}));
}

}  // namespace
