// The relay under a connection that keeps dropping: the Python relay pushes jobs and cuts every
// connection at random moments, often while a job is on its way. Afterwards no job was printed
// twice or answered twice, every answered job was printed, a job is lost only when its
// connection was cut under it, and the thread is still connecting. It runs for a minute; set
// VORBEL_AGUANTE_SEGUNDOS for a longer run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "comun/base64.hpp"
#include "comun/json/escritor.hpp"
#include "comun/json/lector.hpp"
#include "impresora/tests/red/entorno_de_sala.hpp"
#include "impresora/tests/registro_de_prueba.hpp"

namespace impresora {
namespace {

using namespace std::chrono_literals;
using pruebas::SalaEnPython;

std::chrono::seconds duracion_del_aguante() {
    if (const char* valor = std::getenv("VORBEL_AGUANTE_SEGUNDOS")) {
        return std::chrono::seconds(std::atoi(valor));
    }
    return 60s;
}

std::string trabajo(int numero) {
    return comun::json::escribir_json(
        {{"datos", comun::codificar_base64("TICKET " + std::to_string(numero) + "\n")},
         {"de", "caja-web"},
         {"id", std::to_string(numero)},
         {"tipo", "trabajo_listo"}});
}

std::string resultado(int numero) {
    return R"({"estado":"impreso","id":")" + std::to_string(numero) +
           R"(","para":"caja-web","tipo":"resultado"})";
}

bool es_anuncio(const SalaEnPython::Evento& evento) {
    return evento["evento"] == "mensaje" &&
           evento.value("texto", "").starts_with(R"({"ancho":80,"lista":true)");
}

// The job numbers the relay got a result for, each as often as it came.
std::map<int, int> resultados(SalaEnPython& tienda) {
    std::map<int, int> vistos;
    for (const auto& mensaje : tienda.eventos("mensaje")) {
        auto leido = comun::json::leer_json(mensaje.value("texto", ""));
        if (leido && leido->is_object() && leido->value("tipo", "") == "resultado") {
            EXPECT_EQ(leido->value("estado", ""), "impreso") << mensaje.dump();
            vistos[std::stoi(leido->value("id", "0"))] += 1;
        }
    }
    return vistos;
}

TEST(SalaDeVerdadAguante, CortesAlAzarNoDuplicanNiPierdenTrabajosConectados) {
    pruebas::RegistroDePrueba registro;
    pruebas::EntornoDeSala entorno;
    auto& tienda = entorno.tienda;
    // Waits of a fiftieth of the program's, so that reconnecting does not eat the run.
    auto tiempos = pruebas::tiempos_cortos();
    tiempos.reconexion = {20ms, 40ms, 100ms, 200ms, 600ms};
    tiempos.conexion_larga = 600ms;
    entorno.arrancar(entorno.destino(tienda.api(), tienda.sala()), tiempos);

    std::mt19937 azar(20251214);
    std::set<int> empujados;  // reached an open connection
    int siguiente = 1;
    int cortes = 0;
    std::size_t desde = 0;  // where the events after the last cut begin
    const auto fin = std::chrono::steady_clock::now() + duracion_del_aguante();
    while (std::chrono::steady_clock::now() < fin) {
        // Once the agent has announced itself on a new connection, push a burst of jobs and cut
        // the connection: in the middle of the burst after a random moment, or once every job
        // of the burst has been answered.
        tienda.esperar(es_anuncio, desde);
        const int rafaga = std::uniform_int_distribution<int>(1, 6)(azar);
        const int corte_tras = std::uniform_int_distribution<int>(0, rafaga)(azar);
        for (int i = 0; i < rafaga; ++i) {
            if (i == corte_tras) {
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 30)(azar)));
                desde = tienda.cuantos();
                cortes += tienda.cortar();
            }
            const int numero = siguiente++;
            if (tienda.enviar(trabajo(numero)) > 0) {
                empujados.insert(numero);
            }
        }
        if (corte_tras == rafaga) {
            for (int numero = siguiente - rafaga; numero < siguiente; ++numero) {
                tienda.esperar(SalaEnPython::mensaje(resultado(numero)), desde);
            }
            desde = tienda.cuantos();
            cortes += tienda.cortar();
        }
    }

    // Still connecting: the next connection takes a job and answers it.
    tienda.esperar(es_anuncio, desde);
    const int ultimo = siguiente++;
    ASSERT_EQ(tienda.enviar(trabajo(ultimo)), 1);
    empujados.insert(ultimo);
    tienda.esperar(SalaEnPython::mensaje(resultado(ultimo)), desde);

    // Every job the agent says it printed reaches the printer; then compare.
    std::size_t impresos_segun_el_registro = 0;
    {
        const std::string texto = registro.contenido();
        for (std::size_t en = texto.find("de la sala ("); en != std::string::npos;
             en = texto.find("de la sala (", en + 1)) {
            ++impresos_segun_el_registro;
        }
    }
    auto tickets = entorno.impresora.esperar_tickets(impresos_segun_el_registro);
    std::map<int, int> impresos;
    for (const std::string& ticket : tickets) {
        ASSERT_TRUE(ticket.starts_with("TICKET ")) << ticket;
        impresos[std::stoi(ticket.substr(7))] += 1;
    }
    const std::map<int, int> contestados = resultados(tienda);

    int perdidos = 0;
    for (int numero : empujados) {
        const int impreso = impresos.contains(numero) ? impresos.at(numero) : 0;
        const int contestado = contestados.contains(numero) ? contestados.at(numero) : 0;
        EXPECT_LE(impreso, 1) << "job " << numero << " printed twice";
        EXPECT_LE(contestado, 1) << "job " << numero << " answered twice";
        if (contestado == 1) {
            EXPECT_EQ(impreso, 1) << "job " << numero << " answered but not printed";
        } else {
            ++perdidos;
        }
    }
    for (const auto& [numero, veces] : impresos) {
        EXPECT_TRUE(empujados.contains(numero)) << "job " << numero << " printed, never pushed";
    }
    // A job goes unanswered only when its connection was cut under it: at most the jobs still
    // on their way at each cut.
    EXPECT_LE(perdidos, cortes * 6) << cortes << " cuts";
    EXPECT_GT(cortes, 5);
    RecordProperty("trabajos", static_cast<int>(empujados.size()));
    RecordProperty("cortes", cortes);
    RecordProperty("sin_respuesta", perdidos);
}

}  // namespace
}  // namespace impresora
