/*
 * Tests for the start-at-login entry: how each Exec argument is quoted, the text of the whole
 * entry, where it goes under the configuration folder, how a new entry replaces the old one, and
 * how the user's data and configuration folders are chosen from an environment value and a home
 * folder. The quoting table is the base for the entry test, whose Exec line escapes the quoting's
 * output again.
 */
#include "caja/src/marco/arranque.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "caja/src/marco/carpetas.hpp"

namespace caja::marco {

namespace {

// Reads the file whole, as bytes; a file that cannot be opened gives an empty string rather than
// an error.
std::string leer(const std::filesystem::path& ruta) {
    std::ifstream archivo(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(archivo), std::istreambuf_iterator<char>()};
}

// Each argument comes back inside double quotes: a quote, backtick, dollar sign or backslash gains
// a backslash before it, a percent sign is doubled, and an empty argument still yields a pair of
// quotes, so `a"b` becomes `"a\"b"`.
TEST(Arranque, CadaArgumentoDeExecVaCitadoYEscapado) {
    struct Caso {
        const char* argumento;
        const char* citado;
    };
    const Caso casos[] = {
        {"/opt/vorbel/caja", R"("/opt/vorbel/caja")"},
        {"/home/ana maría/caja", R"("/home/ana maría/caja")"},
        {R"(a"b)", R"("a\"b")"},
        {"a`b$c", R"("a\`b\$c")"},
        {R"(a\b)", R"("a\\b")"},
        {"100%", R"("100%%")"},
        {"", R"("")"},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(argumento_de_exec(caso.argumento), caso.citado) << caso.argumento;
    }
}

TEST(Arranque, LaEntradaLlevaElNombreYElExecConLosEscapesDelFormato) {
    // The backslash that the quoting adds is escaped again as a string value: four in all.
    EXPECT_EQ(entrada_de_arranque("Vorbel Caja", "/opt/a\\b/caja", {"--escondida", "x y"}),
              "[Desktop Entry]\nType=Application\nName=Vorbel Caja\n"
              "Exec=\"/opt/a\\\\\\\\b/caja\" \"--escondida\" \"x y\"\n");
    // A newline in the name becomes a backslash and an n, keeping the entry to one key per line;
    // with no arguments Exec holds only the quoted program.
    EXPECT_EQ(entrada_de_arranque("Caja\nNueva", "/caja", {}),
              "[Desktop Entry]\nType=Application\nName=Caja\\nNueva\nExec=\"/caja\"\n");
    // The entry sits at the configuration folder, then autostart, then the identifier with a
    // .desktop ending.
    EXPECT_EQ(ruta_de_entrada_de_arranque("/home/u/.config", "app.vorbel.caja"),
              "/home/u/.config/autostart/app.vorbel.caja.desktop");
}

TEST(Arranque, LaEntradaSeEscribeEnteraYReemplazaALaAnterior) {
    // The process id keeps runs of this test in parallel processes from sharing a folder.
    std::filesystem::path carpeta =
        std::filesystem::temp_directory_path() / ("vorbel-arranque-" + std::to_string(::getpid()));
    // Starting from no folder at all means the write has to create the autostart folder itself.
    std::filesystem::remove_all(carpeta);
    std::filesystem::path ruta = ruta_de_entrada_de_arranque(carpeta, "app.vorbel.caja");
    ASSERT_TRUE(escribir_entrada_de_arranque(ruta, "primera"));
    ASSERT_TRUE(escribir_entrada_de_arranque(ruta, "segunda"));
    EXPECT_EQ(leer(ruta), "segunda");
    // Exactly one entry in the autostart folder: the two writes leave no leftover file beside the
    // entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ruta.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
    // A configuration folder that is a file: the system's error, in the usual form.
    std::filesystem::path archivo = carpeta / "archivo";
    std::ofstream(archivo) << "x";
    // The configuration folder here is a regular file, so creating autostart under it fails.
    EXPECT_EQ(escribir_entrada_de_arranque(ruta_de_entrada_de_arranque(archivo, "app"), "z"),
              std::unexpected(std::string("Not a directory (os error 20)")));
    std::filesystem::remove_all(carpeta);
}

// The variable counts only when it is absolute and non-empty, and then it is used unchanged for
// both folders; otherwise the home folder, if absolute, gets .local/share or .config appended, and
// with neither usable both answers are nullopt.
TEST(Carpetas, LasCarpetasDelUsuarioSiguenLaReglaXdg) {
    using Opcional = std::optional<std::string_view>;
    struct Caso {
        Opcional variable, home;
        std::optional<std::filesystem::path> datos, configuracion;
    };
    const Caso casos[] = {
        {"/xdg", "/home/u", "/xdg", "/xdg"},
        {std::nullopt, "/home/u", "/home/u/.local/share", "/home/u/.config"},
        {"relativa", "/home/u", "/home/u/.local/share", "/home/u/.config"},
        {"", "/home/u", "/home/u/.local/share", "/home/u/.config"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "", std::nullopt, std::nullopt},
        {std::nullopt, "home/relativa", std::nullopt, std::nullopt},
        {"/xdg", std::nullopt, "/xdg", "/xdg"},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(carpeta_de_datos_del_usuario(caso.variable, caso.home), caso.datos);
        EXPECT_EQ(carpeta_de_configuracion_del_usuario(caso.variable, caso.home),
                  caso.configuracion);
    }
}

}  // namespace

}  // namespace caja::marco
