#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "impresora/src/destino.hpp"
#include "impresora/src/impresion.hpp"

namespace impresora {

// A print job pushed by the relay.
struct TrabajoListo {
    std::string id;
    std::string de;  // who sent it; the result goes back to them
    std::string datos;
    std::string titulo;

    bool operator==(const TrabajoListo&) const = default;
};

// A job out of one relay text: an object with "tipo" "trabajo_listo" and the strings "id", "de"
// and "datos"; "titulo" when it is a string, else "Ticket". Anything else is none.
std::optional<TrabajoListo> leer_trabajo(std::string_view texto);

// Whether the paired printer takes jobs: listed under exactly that name and "lista", or just
// listed when enviarSiempre. A list the system cannot give counts as ready.
bool impresora_lista(Impresion& impresion, const Destino& destino);

// {"ancho":N,"lista":B,"tipo":"lista","version":"0.5.0"}
std::string mensaje_lista(bool lista, std::uint16_t ancho);

// {"estado":E,"id":I,"para":P,"tipo":"resultado"}, estado "impreso" or "fallo".
std::string mensaje_resultado(bool impreso, const TrabajoListo& trabajo);

// Prints one relay job on the paired printer: at most the base64 of 1 MiB, strict base64, some
// bytes, a ready printer; then the port's own verdict. Logs the job number on success.
std::expected<void, std::string> imprimir_trabajo_de_sala(std::string_view datos,
                                                          std::string_view titulo,
                                                          const Destino& destino,
                                                          Impresion& impresion);

}  // namespace impresora
