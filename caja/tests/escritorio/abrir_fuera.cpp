// Handing an address to the user's default handler, through GIO, with a handler of the test's
// own registered for a scheme.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "caja/src/marco/gtk/aplicacion.hpp"
#include "caja/tests/escritorio/entorno.hpp"

namespace caja::marco::prueba {

namespace {

using AbrirFuera = PruebaDeEscritorio;

TEST_F(AbrirFuera, LaDireccionLlegaAlManejadorDelUsuarioOSeDiceQueNo) {
    std::filesystem::path abierto = carpeta_ / "abierto";
    std::filesystem::create_directories(carpeta_ / "datos" / "applications");
    std::filesystem::create_directories(carpeta_ / "config");
    std::ofstream(carpeta_ / "datos" / "applications" / "manejador-de-prueba.desktop")
        << "[Desktop Entry]\nType=Application\nName=Manejador\nExec=touch " << abierto.string()
        << "\nMimeType=x-scheme-handler/vorbelprueba;\n";
    std::ofstream(carpeta_ / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/vorbelprueba=manejador-de-prueba.desktop\n";
    usar_el_entorno_en_este_proceso();
    auto aplicacion = gtk::construir(Constructor{}, Contexto{.identificador = identificador_});
    ASSERT_TRUE(aplicacion) << aplicacion.error();

    EXPECT_FALSE((*aplicacion)->abrir_fuera("sinmanejador:algo"));
    EXPECT_TRUE((*aplicacion)->abrir_fuera("vorbelprueba:hola"));
    // The handler is a process of its own: its file shows up when it has run.
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    while (!std::filesystem::exists(abierto) && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(std::filesystem::exists(abierto));
}

}  // namespace

}  // namespace caja::marco::prueba
