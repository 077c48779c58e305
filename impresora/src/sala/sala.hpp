#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "comun/candado.hpp"
#include "impresora/src/destino.hpp"
#include "impresora/src/guardado.hpp"

namespace impresora {

// The pairing state; touched only while holding Sala::emparejamiento.
struct EstadoSala {
    std::optional<std::string> token;              // the confirmed credential
    std::optional<Destino> destino;                // the paired destination
    std::optional<std::string> secreto_pendiente;  // made by preparar_sala, not yet confirmed
    std::uint64_t generacion = 0;                  // +1 at every pairing change
    bool conectado = false;                        // a relay connection is open
};

// The relay state, one per process, shared by the page handler and the relay thread. sala.json
// is written, renamed and removed only while emparejamiento is held, so the file and the memory
// never disagree; every user takes the lock whether or not it is poisoned.
struct Sala {
    Sala(std::filesystem::path ruta, std::vector<std::string> hosts_extra, Guardado guardado);

    const std::filesystem::path ruta;            // sala.json in the data folder
    const std::vector<std::string> hosts_extra;  // config.json's "destinos"
    comun::Candado<EstadoSala> emparejamiento;
};

// Where preparar_sala draws its bytes: cantidad bytes or the source's failure text.
using FuenteDeAzar = std::function<std::expected<std::string, std::string>(std::size_t cantidad)>;

// Makes a fresh 43-character secret, keeps it pending (replacing an older one) and returns its
// fingerprint: SHA-256 of the secret's characters as 64 lower-case hex digits. "Sin azar: {}"
// when the random source fails.
std::expected<std::string, std::string> preparar_sala(Sala& sala, const FuenteDeAzar& azar);
std::expected<std::string, std::string> preparar_sala(Sala& sala);

// Binds the pending secret (else the saved token) to destino and saves both. Errors: "Destino no
// permitido: {}" (api checked first, then sala), "Primero hay que preparar", or the system's
// text for a failed write, which leaves the state, pending secret included, as it was.
std::expected<void, std::string> conectar_sala(Sala& sala, Destino destino);

// Forgets the pairing and the pending secret and removes sala.json (a missing file is fine).
// On a removal failure the state stays cleared and the system's text is returned.
std::expected<void, std::string> quitar_sala(Sala& sala);

// The relay's way to drop a credential the store refused: only when generacion still equals
// generacion_vista; sala.json is rewritten with both members null. A failed write is logged.
void olvidar_credencial(Sala& sala, std::uint64_t generacion_vista);

// The exact bytes of sala.json for a pairing: compact, members in the fixed order "token",
// "destino" ("api", "sala", "impresora", "ancho", "enviarSiempre").
std::string texto_de_sala(const std::optional<std::string>& token,
                          const std::optional<Destino>& destino);

// Writes sala.json at ruta through ruta's "json.tmp" sibling, flushed to the disk before it
// replaces the old file. It holds a credential: readable by this user only, and a symbolic link
// at the temporary file is refused. Error: the system's text for the failed write or rename.
std::expected<void, std::string> guardar_sala(const std::filesystem::path& ruta,
                                              const std::optional<std::string>& token,
                                              const std::optional<Destino>& destino);

}  // namespace impresora
