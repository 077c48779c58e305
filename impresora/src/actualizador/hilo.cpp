#include "impresora/src/actualizador/hilo.hpp"

#include <fmt/format.h>

#include "comun/archivo.hpp"
#include "comun/archivos.hpp"
#include "comun/carpetas.hpp"
#include "comun/rutas.hpp"
#include "comun/url/url.hpp"
#include "comun/utf8.hpp"
#include "impresora/src/actualizador/pendiente.hpp"
#include "impresora/src/actualizador/proceso.hpp"
#include "impresora/src/registro.hpp"

namespace impresora::actualizador {

namespace {

using std::chrono::seconds;

constexpr seconds ESPERA_TRAS_FALLO{1800};
constexpr seconds ESPERA_AL_DIA{21600};
constexpr seconds ESPERA_DE_DESOCUPE{300};

std::string_view sin_barras_finales(std::string_view url) {
    while (url.ends_with('/')) {
        url.remove_suffix(1);
    }
    return url;
}

// Up to date: nothing of an older update stays behind. Every failure here is ignored.
void limpiar(const Actualizador& actualizador) {
    std::error_code ignorado;
    if (actualizador.borrar_carpeta) {
        std::filesystem::remove_all(actualizador.carpeta, ignorado);
        return;
    }
    std::filesystem::remove(actualizador.carpeta / ARCHIVO_PENDIENTE, ignorado);
    for (std::filesystem::directory_iterator entrada(actualizador.carpeta, ignorado), fin;
         !ignorado && entrada != fin; entrada.increment(ignorado)) {
        const std::string nombre = comun::texto_de_ruta(entrada->path().filename());
        const bool instalador =
            nombre.size() > 10 && nombre.starts_with("instalador-") && nombre.ends_with(".exe");
        std::error_code error;
        // Not through a link: only regular files of the folder itself go.
        if (instalador &&
            entrada->symlink_status(error).type() == std::filesystem::file_type::regular) {
            std::filesystem::remove(entrada->path(), error);
        }
    }
    std::filesystem::remove(actualizador.carpeta_intentos / ARCHIVO_INTENTOS, ignorado);
}

// The installer of the manifest's version, in the update folder with its hash: the one kept
// from before when it still matches, else a fresh download. Error: the pass's text.
std::expected<std::filesystem::path, std::string> instalador_en_su_lugar(
    const Actualizador& actualizador, std::string_view base, const Manifiesto& manifiesto,
    const Descargador& descargador) {
    std::filesystem::path local = ruta_del_instalador(actualizador.carpeta, manifiesto.version);
    if (auto guardado = comun::leer_archivo(local);
        guardado && sha256_en_hex(*guardado) == manifiesto.sha256) {
        return local;
    }
    std::expected<std::string, std::string> bytes =
        descargador(fmt::format("{}/{}", base, actualizador.ejecutable), LIMITE_DEL_INSTALADOR);
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    if (sha256_en_hex(*bytes) != manifiesto.sha256) {
        return std::unexpected(
            fmt::format("El instalador bajado no es el de la version {}", manifiesto.version));
    }
    if (auto creada = comun::crear_carpetas(actualizador.carpeta); !creada) {
        return std::unexpected(fmt::format(
            "No se pudo crear {}: {}", comun::texto_de_ruta(actualizador.carpeta), creada.error()));
    }
    if (auto escrito = comun::escribir_archivo(local, *bytes); !escrito) {
        return std::unexpected(
            fmt::format("No se pudo guardar {}: {}", comun::texto_de_ruta(local), escrito.error()));
    }
    return local;
}

std::string texto_del_desenlace(const Desenlace& desenlace) {
    struct Texto {
        std::string operator()(const AlDia&) const { return "Actualizaciones: al dia"; }
        std::string operator()(const EsperaDesocupe& espera) const {
            return fmt::format("Actualizaciones: la version {} espera a que la caja se desocupe",
                               espera.version);
        }
        std::string operator()(const YaFallo& fallo) const {
            return fmt::format(
                "Actualizaciones: la version {} ya fallo {} veces, no se vuelve a intentar",
                fallo.version, MAXIMO_DE_INTENTOS);
        }
        std::string operator()(const InstaladorIniciado&) const {
            return "Actualizaciones: instalador iniciado";
        }
    };
    return std::visit(Texto{}, desenlace);
}

seconds espera_tras(const Desenlace& desenlace) {
    if (std::holds_alternative<EsperaDesocupe>(desenlace)) {
        return ESPERA_DE_DESOCUPE;
    }
    return ESPERA_AL_DIA;
}

// The start checks: the address the downloads use, or none after logging why the thread ends.
std::optional<std::string> puede_empezar(const Actualizador& actualizador) {
    std::optional<std::filesystem::path> ejecutable = ruta_del_ejecutable();
    if (!ejecutable || !actualizador.es_copia_instalada(*ejecutable)) {
        registrar_linea(NIVEL_INFO,
                        "No se buscan actualizaciones: este .exe no lo puso el instalador");
        return std::nullopt;
    }
    std::optional<std::string> direccion = direccion_de_descarga(actualizador.url);
    if (!direccion) {
        registrar_linea(NIVEL_ERROR,
                        fmt::format("No se buscan actualizaciones: la direccion no es HTTPS: {}",
                                    actualizador.url));
        return std::nullopt;
    }
    if (!leer_version(actualizador.version)) {
        registrar_linea(NIVEL_ERROR,
                        fmt::format("No se buscan actualizaciones: la version de {} no se entiende",
                                    actualizador.producto));
        return std::nullopt;
    }
    return direccion;
}

}  // namespace

std::optional<std::string> direccion_de_descarga(std::string_view url) {
    if (url.starts_with("https://")) {
        return std::string(url);
    }
    if (!url.starts_with("http://127.0.0.1:") && !url.starts_with("http://localhost:")) {
        return std::nullopt;
    }
    // The prefix alone would let "http://127.0.0.1:80@evil.example/" through: the real host comes
    // after the user name and password.
    std::expected<comun::Url, std::string> analizada = comun::Url::analizar(url);
    if (!analizada || analizada->esquema() != "http" || !analizada->usuario().empty() ||
        !analizada->contrasena().empty() ||
        (analizada->host() != "127.0.0.1" && analizada->host() != "localhost")) {
        return std::nullopt;
    }
    // Fetched as parsed: the download's own reader would take "http://127.0.0.1:80\@evil.example/"
    // for a user name at evil.example, where the address as parsed has its "@" in the path.
    return analizada->href();
}

std::expected<Desenlace, std::string> una_pasada(const Actualizador& actualizador,
                                                 std::string_view base, const Version& actual,
                                                 const Descargador& descargador) {
    std::expected<std::string, std::string> texto =
        descargador(fmt::format("{}/{}", base, actualizador.manifiesto), LIMITE_DEL_MANIFIESTO);
    if (!texto) {
        return std::unexpected(std::move(texto.error()));
    }
    if (!comun::es_utf8_valido(*texto)) {
        return std::unexpected("El manifiesto no es texto");
    }
    std::expected<Manifiesto, std::string> manifiesto =
        verificar_manifiesto(*texto, actualizador.canal);
    if (!manifiesto) {
        return std::unexpected(std::move(manifiesto.error()));
    }
    if (!es_mas_nueva(manifiesto->version, actual)) {
        limpiar(actualizador);
        return AlDia{};
    }
    const std::string& version = manifiesto->version;
    const std::uint32_t intentos = leer_intentos(actualizador.carpeta_intentos, version);
    if (intentos >= MAXIMO_DE_INTENTOS) {
        return YaFallo{version};
    }
    auto instalador = instalador_en_su_lugar(actualizador, base, *manifiesto, descargador);
    if (!instalador) {
        return std::unexpected(std::move(instalador.error()));
    }
    // Kept for the next start, which installs it before the window opens.
    (void)comun::escribir_archivo(actualizador.carpeta / ARCHIVO_PENDIENTE, *texto);
    if (!actualizador.caja_desocupada()) {
        return EsperaDesocupe{version};
    }
    // Counted before the start, so an installer that fails to start still uses up an attempt.
    if (auto anotado = anotar_intento(actualizador.carpeta_intentos, version, intentos + 1);
        !anotado) {
        return std::unexpected(std::move(anotado.error()));
    }
    registrar_linea(NIVEL_INFO,
                    fmt::format("Instalando la version {} (intento {})", version, intentos + 1));
    if (auto iniciado = actualizador.instalar_ya(*instalador, manifiesto->sha256); !iniciado) {
        return std::unexpected(std::move(iniciado.error()));
    }
    return InstaladorIniciado{};
}

void hilo_actualizaciones(Actualizador actualizador, Descargador descargador, Dormir dormir) {
    const std::optional<std::string> direccion = puede_empezar(actualizador);
    if (!direccion) {
        return;
    }
    const Version actual = *leer_version(actualizador.version);
    const std::string base(sin_barras_finales(*direccion));
    dormir(actualizador.espera_inicial);
    std::string anterior;
    while (true) {
        std::expected<Desenlace, std::string> desenlace =
            una_pasada(actualizador, base, actual, descargador);
        const std::string texto = desenlace ? texto_del_desenlace(*desenlace)
                                            : fmt::format("Actualizaciones: {}", desenlace.error());
        if (texto != anterior) {
            registrar_linea(desenlace ? NIVEL_INFO : NIVEL_ERROR, texto);
            anterior = texto;
        }
        if (desenlace && std::holds_alternative<InstaladorIniciado>(*desenlace)) {
            return;
        }
        dormir(desenlace ? espera_tras(*desenlace) : ESPERA_TRAS_FALLO);
    }
}

}  // namespace impresora::actualizador
