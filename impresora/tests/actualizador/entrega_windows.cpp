#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "comun/rutas.hpp"
#include "comun/tests/carpeta_temporal.hpp"
#include "impresora/src/actualizador/entrega.hpp"
#include "impresora/src/actualizador/manifiesto.hpp"
#include "impresora/src/actualizador/proceso.hpp"
#include "impresora/tests/registro_de_prueba.hpp"

namespace impresora::actualizador {
namespace {

using comun::pruebas::CarpetaTemporal;
using comun::pruebas::leer_todo;

constexpr const wchar_t* MANIJA_HEREDABLE = L"VORBEL_MANIJA_HEREDABLE";

// Started as the installer (its command line ends in the hand-over's "/S /UPDATE /R"), this test
// program writes down, in its working folder, that folder and whether the handle the test left
// inheritable reached it, and ends before any test runs.
[[maybe_unused]] const bool como_instalador = [] {
    if (!std::wstring_view(GetCommandLineW()).ends_with(L" /S /UPDATE /R")) {
        return false;
    }
    wchar_t valor[32] = {};
    const bool hay = GetEnvironmentVariableW(MANIJA_HEREDABLE, valor, 32) != 0;
    const HANDLE manija = hay ? reinterpret_cast<HANDLE>(
                                    static_cast<std::uintptr_t>(std::wcstoull(valor, nullptr, 10)))
                              : nullptr;
    const bool heredada = manija != nullptr && GetFileType(manija) == FILE_TYPE_DISK;
    const std::string informe = comun::texto_de_ruta(std::filesystem::current_path()) + "\n" +
                                (heredada ? "heredada" : "sin heredar") + "\n";
    comun::pruebas::escribir_todo("informe.tmp", informe);
    MoveFileExW(L"informe.tmp", L"informe.txt", MOVEFILE_REPLACE_EXISTING);
    ExitProcess(0);
}();

struct EntregaEnWindows : testing::Test {
    CarpetaTemporal base;
    std::filesystem::path carpeta = base / "actualizacion";
    // The installer is a copy of this very test program, which knows the installer's arguments.
    std::filesystem::path instalador = carpeta / "instalador-0.2.0.exe";
    std::atomic<bool> arranque{false};
    impresora::pruebas::RegistroDePrueba log;

    EntregaEnWindows() {
        std::filesystem::create_directories(carpeta);
        std::filesystem::copy_file(*ruta_del_ejecutable(), instalador);
    }

    Aplicacion aplicacion() {
        return {.estado_ventana = [] { return EstadoDeVentana{}; },
                .quitar_bandeja = [] {},
                .salir = [] {},
                .arranque = &arranque};
    }
};

// The register's inheritable handles stay with it; the installer starts in the update folder.
TEST_F(EntregaEnWindows, ElInstaladorNoHeredaManijas) {
    SECURITY_ATTRIBUTES heredable{.nLength = sizeof(SECURITY_ATTRIBUTES),
                                  .lpSecurityDescriptor = nullptr,
                                  .bInheritHandle = TRUE};
    const HANDLE abierta = CreateFileW((base / "abierto.txt").c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       &heredable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(abierta, INVALID_HANDLE_VALUE);
    SetEnvironmentVariableW(MANIJA_HEREDABLE,
                            std::to_wstring(reinterpret_cast<std::uintptr_t>(abierta)).c_str());
    auto iniciado = iniciar_instalador(aplicacion(), instalador,
                                       sha256_en_hex(leer_todo(instalador)), carpeta, false);
    SetEnvironmentVariableW(MANIJA_HEREDABLE, nullptr);
    ASSERT_TRUE(iniciado) << iniciado.error();
    const std::filesystem::path informe = carpeta / "informe.txt";
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(informe) && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(leer_todo(informe), comun::texto_de_ruta(carpeta) + "\nsin heredar\n");
    CloseHandle(abierta);
}

// While the hand-over holds the installer, nobody can write, rename or remove it: the file read
// is the file started.
TEST_F(EntregaEnWindows, ElInstaladorAbiertoNoSePuedeCambiar) {
    {
        auto abierto = ProgramaAbierto::abrir(instalador);
        ASSERT_TRUE(abierto) << abierto.error();
        EXPECT_FALSE(MoveFileExW(instalador.c_str(), (carpeta / "otro.exe").c_str(), 0));
        EXPECT_FALSE(DeleteFileW(instalador.c_str()));
        const HANDLE escritura =
            CreateFileW(instalador.c_str(), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(escritura, INVALID_HANDLE_VALUE);
        if (escritura != INVALID_HANDLE_VALUE) {
            CloseHandle(escritura);
        }
        auto bytes = abierto->leer();
        ASSERT_TRUE(bytes);
        EXPECT_EQ(sha256_en_hex(*bytes), sha256_en_hex(leer_todo(instalador)));
    }
    EXPECT_TRUE(MoveFileExW(instalador.c_str(), (carpeta / "otro.exe").c_str(), 0));
}

}  // namespace
}  // namespace impresora::actualizador
