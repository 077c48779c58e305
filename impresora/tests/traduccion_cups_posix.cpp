#include "impresora/src/cups/traduccion_cups.hpp"

#include <gtest/gtest.h>

#include "impresora/src/estado.hpp"
#include "impresora/src/vigilante.hpp"

namespace {

using namespace impresora;
using namespace impresora::cups;

// From what CUPS says of a queue to the word the page shows.
TEST(TraduccionCups, PalabraDeCadaColaSegunCups) {
    struct Caso {
        EstadoDeImpresoraCups cups;
        std::string_view palabra;
    };
    const Caso casos[] = {
        {{IMPRESORA_INACTIVA, {"none"}, true}, "lista"},
        {{IMPRESORA_PROCESANDO, {"none"}, true}, "lista"},
        // cupsdisable
        {{IMPRESORA_DETENIDA, {"paused"}, true}, "pausada"},
        // cupsreject: the queue takes no jobs
        {{IMPRESORA_INACTIVA, {"none"}, false}, "sin conexión"},
        {{IMPRESORA_INACTIVA, {"offline-report"}, true}, "sin conexión"},
        {{IMPRESORA_INACTIVA, {"shutdown"}, true}, "sin conexión"},
        {{IMPRESORA_DETENIDA, {"paused", "offline-report"}, true}, "sin conexión"},
        {{IMPRESORA_INACTIVA, {"media-empty-error"}, true}, "sin papel"},
        {{IMPRESORA_DETENIDA, {"paused", "media-needed-warning"}, true}, "sin papel"},
        {{IMPRESORA_DETENIDA, {"paused", "cups-missing-filter-error"}, true}, "pausada"},
        {{IMPRESORA_PROCESANDO, {"cups-missing-filter-error"}, true}, "con error"},
        {{IMPRESORA_PROCESANDO, {"media-jam-error"}, true}, "con error"},
        {{IMPRESORA_PROCESANDO, {"media-jam-warning"}, true}, "lista"},
        {{IMPRESORA_PROCESANDO, {"toner-low-report", "cover-open-warning"}, true}, "lista"},
        {{IMPRESORA_INACTIVA, {"connecting-to-device"}, true}, "lista"},
        {{IMPRESORA_INACTIVA, {"-error"}, true}, "lista"},
        {{IMPRESORA_INACTIVA, {}, true}, "lista"},
    };
    for (const Caso& caso : casos) {
        BitsDeImpresora bits = bits_de_impresora(caso.cups);
        EXPECT_EQ(palabra_de_estado(bits.atributos, bits.estado), caso.palabra)
            << ::testing::PrintToString(caso.cups.razones) << " " << caso.cups.estado;
    }
}

TEST(TraduccionCups, BitsDeImpresora) {
    EXPECT_EQ(bits_de_impresora({IMPRESORA_PROCESANDO, {"media-jam-warning", "toner-low"}, true}),
              (BitsDeImpresora{0, ESTADO_IMPRIMIENDO | ESTADO_PAPEL_ATASCADO | ESTADO_POCO_TONER}));
    EXPECT_EQ(bits_de_impresora({IMPRESORA_INACTIVA,
                                 {"door-open-report", "output-area-full", "toner-empty-error"},
                                 false}),
              (BitsDeImpresora{ATRIBUTO_TRABAJAR_SIN_CONEXION,
                               ESTADO_PUERTA_ABIERTA | ESTADO_BANDEJA_LLENA | ESTADO_SIN_TONER |
                                   ESTADO_CON_ERROR}));
}

// From what CUPS says of a job to what the watcher does with it.
TEST(TraduccionCups, DecisionDelVigilanteSegunCups) {
    using namespace std::chrono_literals;
    struct Caso {
        EstadoDeTrabajoCups cups;
        std::uint32_t bits;
        Decision a_los_120;
    };
    const Caso casos[] = {
        // Waiting its turn, or on a disabled queue: nothing set, cancelled after the grace.
        {{TRABAJO_PENDIENTE, {"none"}, {"none"}}, 0, Decision::cancelar},
        {{TRABAJO_PENDIENTE, {"printer-stopped"}, {"paused"}}, TRABAJO_PAUSADO, Decision::cancelar},
        {{TRABAJO_PENDIENTE, {"job-incoming"}, {}}, TRABAJO_RECIBIENDOSE, Decision::cancelar},
        {{TRABAJO_RETENIDO, {"job-hold-until-specified"}, {}}, TRABAJO_PAUSADO, Decision::cancelar},
        // Printing normally: the allowance.
        {{TRABAJO_PROCESANDO, {"job-printing"}, {"none"}}, TRABAJO_IMPRIMIENDO, Decision::seguir},
        {{TRABAJO_PROCESANDO, {"job-printing"}, {"toner-low-report"}},
         TRABAJO_IMPRIMIENDO,
         Decision::seguir},
        // Printing but held up by the printer.
        {{TRABAJO_PROCESANDO, {"job-printing"}, {"offline-report"}},
         TRABAJO_IMPRIMIENDO | TRABAJO_SIN_CONEXION,
         Decision::cancelar},
        {{TRABAJO_PROCESANDO, {"job-printing"}, {"media-empty-error"}},
         TRABAJO_IMPRIMIENDO | TRABAJO_SIN_PAPEL | TRABAJO_CON_ERROR,
         Decision::cancelar},
        {{TRABAJO_PROCESANDO, {"job-printing"}, {"cover-open-report"}},
         TRABAJO_IMPRIMIENDO | TRABAJO_ESPERA_A_ALGUIEN,
         Decision::cancelar},
        {{TRABAJO_PROCESANDO, {"job-printing"}, {"media-jam"}},
         TRABAJO_IMPRIMIENDO | TRABAJO_ESPERA_A_ALGUIEN,
         Decision::cancelar},
        {{TRABAJO_PROCESO_DETENIDO, {"printer-stopped"}, {}},
         TRABAJO_IMPRIMIENDO | TRABAJO_PAUSADO,
         Decision::cancelar},
        // Gone from the queue.
        {{TRABAJO_CANCELADO, {"job-canceled-by-user"}, {}}, TRABAJO_BORRADO, Decision::terminar},
        {{TRABAJO_ABORTADO, {"aborted-by-system"}, {"offline-report"}},
         TRABAJO_BORRADO | TRABAJO_CON_ERROR | TRABAJO_SIN_CONEXION,
         Decision::terminar},
        {{TRABAJO_COMPLETADO, {"job-completed-successfully"}, {}},
         TRABAJO_COMPLETO | TRABAJO_IMPRESO,
         Decision::terminar},
    };
    for (const Caso& caso : casos) {
        std::uint32_t bits = bits_de_trabajo(caso.cups);
        EXPECT_EQ(bits, caso.bits)
            << caso.cups.estado << " " << ::testing::PrintToString(caso.cups.razones_de_impresora);
        EXPECT_EQ(decidir(bits, 120s), caso.a_los_120) << caso.cups.estado;
    }
}

TEST(TraduccionCups, UriSinCredenciales) {
    struct Caso {
        std::string_view uri;
        std::string_view mostrada;
    };
    const Caso casos[] = {
        {"socket://192.168.1.50:9100", "socket://192.168.1.50:9100"},
        {"ipp://bob:secreto@10.0.0.2:631/printers/caja", "ipp://10.0.0.2:631/printers/caja"},
        {"smb://ana@oficina/srv/caja", "smb://oficina/srv/caja"},
        {"smb://usuario:p@ss@srv/caja", "smb://srv/caja"},
        {"lpd://srv/cola?user=x@y", "lpd://srv/cola?user=x@y"},
        {"ipp://srv/printers/a@b", "ipp://srv/printers/a@b"},
        {"usb://EPSON/TM-T20?serial=X", "usb://EPSON/TM-T20?serial=X"},
        {"file:/dev/null", "file:/dev/null"},
        {"serial:/dev/ttyS0?baud=9600", "serial:/dev/ttyS0?baud=9600"},
        {"https://u:p@host", "https://host"},
        {"://u:p@host", "://u:p@host"},
        {"", ""},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(uri_sin_credenciales(caso.uri), caso.mostrada) << caso.uri;
    }
}

TEST(TraduccionCups, NombresQueCupsPuedeTener) {
    for (std::string_view valido : {"Caja", "caja-1_b.2", "Cocina@planta", "Impresión"}) {
        EXPECT_TRUE(es_nombre_de_cola(valido)) << valido;
    }
    for (std::string nombre :
         {std::string(), std::string("con espacio"), std::string("a/b"), std::string("a\\b"),
          std::string("a?b"), std::string("a#b"), std::string("a'b"), std::string("a\"b"),
          std::string("a\x7f"), std::string("a\tb"), std::string("a\0b", 3),
          std::string(128, 'x')}) {
        EXPECT_FALSE(es_nombre_de_cola(nombre)) << nombre;
    }
    EXPECT_TRUE(es_nombre_de_cola(std::string(127, 'x')));
}

}  // namespace
