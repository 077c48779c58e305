#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace impresora {

// One printer of the list, as the page and the relay see it.
struct Impresora {
    std::string nombre;
    bool predeterminada = false;
    bool simulada = false;
    std::string driver;
    // The system's port for the printer; for the simulated printer, its folder.
    std::string puerto;
    // One of the state words of estado.hpp.
    std::string estado;

    bool operator==(const Impresora&) const = default;
};

using ListaDeImpresoras = std::vector<Impresora>;

// The system does not know a printer by that name.
struct NoExiste {
    std::string texto;
    bool operator==(const NoExiste&) const = default;
};

// Any other reason the ticket could not be handed over.
struct Fallo {
    std::string texto;
    bool operator==(const Fallo&) const = default;
};

using FalloDeImpresion = std::variant<NoExiste, Fallo>;

// The Spanish text either kind of failure carries for replies and the log.
const std::string& texto_del_fallo(const FalloDeImpresion& fallo);

// The job number of a ticket that was handed over, or why it was not.
using ResultadoDeImpresion = std::expected<std::uint32_t, FalloDeImpresion>;

// The printer port: the only way the agent reaches printers. Shared (std::shared_ptr) by the
// page-request handler, the printer-change poller and the relay; both operations may run on
// many threads at once.
class Impresion {
  public:
    virtual ~Impresion() = default;

    // The system's printers in the system's order, then the simulated printer; or why the
    // system gave no list.
    virtual std::expected<ListaDeImpresoras, std::string> listar_impresoras() = 0;

    // Prints datos (the ticket's raw bytes) as one job titled titulo. The preview is used only
    // by the simulated printer, which saves it beside the ticket.
    virtual ResultadoDeImpresion imprimir(std::string_view impresora, std::string_view datos,
                                          std::string_view titulo,
                                          std::optional<std::string_view> vista_previa) = 0;
};

}  // namespace impresora
