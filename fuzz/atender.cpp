// The protocol handler against any request text, with only the simulated printer: every text is
// answered with one reply object that echoes the request's id, nothing crashes, and no request
// leaves the register marked as printing.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <unistd.h>

#include "comun/json/lector.hpp"
#include "impresora/src/actividad.hpp"
#include "impresora/src/cola.hpp"
#include "impresora/src/impresion_local.hpp"
#include "impresora/src/protocolo.hpp"
#include "impresora/src/respuesta.hpp"
#include "impresora/src/sala/sala.hpp"

namespace {

using namespace impresora;

void comprobar(bool condicion) {
    if (!condicion) {
        std::abort();
    }
}

// A machine without spooler printers.
class ColaSinImpresoras final : public Cola {
  public:
    std::expected<ListaDeImpresoras, std::string> listar() override { return ListaDeImpresoras{}; }
    ResultadoDeImpresion enviar(std::string_view impresora, std::string_view,
                                std::string_view) override {
        return std::unexpected(NoExiste{fmt::format("No existe la impresora \"{}\"", impresora)});
    }
};

// The tracker's clock jumps past the idle time after every request, so that an idle answer
// means that no print is left counted as running.
std::atomic<std::chrono::steady_clock::duration> adelanto{};

struct Entorno {
    Entorno()
        : carpeta(std::filesystem::temp_directory_path() /
                  fmt::format("vorbel-fuzz-atender-{}", ::getpid())),
          actividad(std::make_shared<Actividad>(
              [] { return std::chrono::steady_clock::now() + adelanto.load(); })),
          impresion(actividad, std::make_unique<ColaSinImpresoras>(),
                    ImpresoraSimulada(ImpresoraSimulada::Entorno{
                        .carpeta = [this] { return carpeta / "simulada"; },
                        .hora = [] { return HoraLocal{2025, 1, 2, 3, 4, 5}; },
                        .trabajos = &trabajos})),
          sala(carpeta / "sala.json", {}, Guardado{}) {}
    ~Entorno() {
        std::error_code ignorado;
        std::filesystem::remove_all(carpeta, ignorado);
    }

    std::filesystem::path carpeta;
    std::shared_ptr<Actividad> actividad;
    std::atomic<std::uint32_t> trabajos{0};
    ImpresionLocal impresion;
    Sala sala;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    static Entorno entorno;
    const std::string_view texto(reinterpret_cast<const char*>(datos), largo);

    const std::string respuesta = atender_pedido(texto, entorno.impresion, entorno.sala);

    auto leida = comun::json::leer_json(respuesta);
    comprobar(leida.has_value() && leida->is_object());
    comprobar(leida->contains("ok") && (*leida)["ok"].is_boolean());
    auto pedido = comun::json::leer_json(texto);
    comprobar((*leida)["id"] == (pedido ? id_del_pedido(*pedido) : nlohmann::json(nullptr)));

    adelanto = adelanto.load() + std::chrono::seconds(601);
    comprobar(entorno.actividad->desocupada());

    // Simulated tickets are named after their titles: keep the folder from filling up.
    if (leida->contains("trabajo")) {
        std::error_code ignorado;
        std::filesystem::remove_all(entorno.carpeta / "simulada", ignorado);
        entorno.trabajos = 0;
    }
    return 0;
}
