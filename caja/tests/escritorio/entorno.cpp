/*
 * Sets up each desktop test: one display session shared by the whole process, a fresh temporary
 * folder per test that serves as home and XDG folders, an identifier built from that folder's
 * name, and the variable list that points a launched program or this process at them.
 * SetUpTestSuite must have run before entorno(), which reads pantalla_.
 */
#include "caja/tests/escritorio/entorno.hpp"

#include <unistd.h>

#include <cstdlib>

namespace caja::marco::prueba {

Pantalla* PruebaDeEscritorio::pantalla_ = nullptr;

void PruebaDeEscritorio::SetUpTestSuite() {
    // One session for the whole process, ended when it exits: a test in this process may still
    // hold a connection to its display.
    static std::unique_ptr<Pantalla> sesion = std::make_unique<Pantalla>();
    pantalla_ = sesion.get();
}

void PruebaDeEscritorio::SetUp() {
    std::string plantilla =
        (std::filesystem::temp_directory_path() / "vorbel-escritorio-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so plantilla then holds the created folder's path.
    ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
    carpeta_ = plantilla;
    // The folder name is unique, so the identifier is too.
    identificador_ = "app.vorbel.caja.prueba." + carpeta_.filename().string();
    std::filesystem::create_directories(carpeta_ / "cache");
}

void PruebaDeEscritorio::TearDown() {
    std::error_code ignorado;
    // Any error is ignored, so teardown does not throw when the folder is already gone.
    std::filesystem::remove_all(carpeta_, ignorado);
}

std::vector<std::string> PruebaDeEscritorio::entorno() const {
    const char* path = std::getenv("PATH");
    return {
        "DISPLAY=" + pantalla_->nombre(),
        "HOME=" + carpeta_.string(),
        "XDG_DATA_HOME=" + (carpeta_ / "datos").string(),
        "XDG_CONFIG_HOME=" + (carpeta_ / "config").string(),
        "XDG_CACHE_HOME=" + (carpeta_ / "cache").string(),
        "XDG_RUNTIME_DIR=" + carpeta_.string(),
        "PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"),
        // No accessibility bus in the test session.
        "NO_AT_BRIDGE=1",
        "DBUS_SESSION_BUS_ADDRESS=" + pantalla_->bus(),
        "MESA_SHADER_CACHE_DISABLE=true",
    };
}

void PruebaDeEscritorio::usar_el_entorno_en_este_proceso() const {
    for (const std::string& variable : entorno()) {
        // Splits at the first '=', so a value that itself contains '=' stays whole.
        size_t igual = variable.find('=');
        ::setenv(variable.substr(0, igual).c_str(), variable.substr(igual + 1).c_str(), 1);
    }
}

std::unique_ptr<Programa> PruebaDeEscritorio::lanzar(std::vector<std::string> argumentos,
                                                     const std::string& carpeta) {
    // The identifier goes first: {"--url", u} becomes {"--identificador", id, "--url", u}.
    argumentos.insert(argumentos.begin(), {"--identificador", identificador_});
    return std::make_unique<Programa>(std::move(argumentos), entorno(), carpeta);
}

}  // namespace caja::marco::prueba
