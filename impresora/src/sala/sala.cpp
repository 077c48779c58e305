/*
 * Keeps the relay pairing in step between memory and sala.json. preparar_sala draws a secret
 * outside the lock and leaves it pending. conectar_sala checks the destination, then binds the
 * pending secret or the saved token under the lock, writing the file before touching memory.
 * quitar_sala and olvidar_credencial clear the pairing, and every change bumps generacion so a
 * running session can tell the pairing moved under it.
 */
#include "impresora/src/sala/sala.hpp"

#include <fmt/format.h>

#include "comun/archivos.hpp"
#include "comun/base64.hpp"
#include "comun/cripto.hpp"
#include "comun/json/escritor.hpp"
#include "impresora/src/registro.hpp"
#include "impresora/src/sala/direccion.hpp"
#include "impresora/src/sala/hosts.hpp"

namespace impresora {

namespace {

// 32 random bytes give the 43-character base64url secret (32 × 8 / 6 = 42.7, rounded up).
constexpr std::size_t BYTES_DEL_SECRETO = 32;

std::expected<void, std::string> destino_permitido(const Sala& sala, const Destino& destino) {
    // Both addresses are checked, api first, so the error names the first one that fails; each
    // must be writable and its host accepted by host_permitido given hosts_extra.
    for (const std::string* direccion : {&destino.api, &destino.sala}) {
        if (!direccion_escribible(*direccion)) {
            return std::unexpected(fmt::format("Destino no valido: {}", *direccion));
        }
        if (!host_permitido(*direccion, sala.hosts_extra)) {
            return std::unexpected(fmt::format("Destino no permitido: {}", *direccion));
        }
    }
    return {};
}

void escribir_destino(std::string& texto, const Destino& destino) {
    texto += R"({"api":)";
    comun::json::escribir_cadena(texto, destino.api);
    texto += R"(,"sala":)";
    comun::json::escribir_cadena(texto, destino.sala);
    texto += R"(,"impresora":)";
    comun::json::escribir_cadena(texto, destino.impresora);
    // The doubled brace in the format string gives one literal brace, which closes the destination
    // object.
    texto += fmt::format(R"(,"ancho":{},"enviarSiempre":{}}})", destino.ancho,
                         destino.enviarSiempre ? "true" : "false");
}

}  // namespace

Sala::Sala(std::filesystem::path ruta, std::vector<std::string> hosts_extra, Guardado guardado)
    : ruta(std::move(ruta)),
      hosts_extra(std::move(hosts_extra)),
      emparejamiento(
          EstadoSala{.token = std::move(guardado.token), .destino = std::move(guardado.destino)}) {}

std::expected<std::string, std::string> preparar_sala(Sala& sala, const FuenteDeAzar& azar) {
    // Everything that needs no shared state happens before the lock.
    std::expected<std::string, std::string> bytes = azar(BYTES_DEL_SECRETO);
    if (!bytes) {
        return std::unexpected(fmt::format("Sin azar: {}", bytes.error()));
    }
    std::string secreto = comun::codificar_base64url(*bytes);
    std::string huella = comun::sha256_en_hex(secreto);

    // The lock is held only to store the secret; a later call replaces it, so only the latest
    // fingerprint will match.
    auto estado = sala.emparejamiento.bloquear();
    estado->secreto_pendiente = std::move(secreto);
    return huella;
}

std::expected<std::string, std::string> preparar_sala(Sala& sala) {
    return preparar_sala(sala, comun::bytes_al_azar);
}

std::expected<void, std::string> conectar_sala(Sala& sala, Destino destino) {
    if (auto permitido = destino_permitido(sala, destino); !permitido) {
        return permitido;
    }
    auto estado = sala.emparejamiento.bloquear();
    // A pending secret wins over the confirmed token. Without a fresh preparar_sala, the current
    // token is bound to the new destination.
    std::optional<std::string> credencial =
        estado->secreto_pendiente ? estado->secreto_pendiente : estado->token;
    if (!credencial) {
        return std::unexpected("Primero hay que preparar");
    }
    // Writing before changing memory leaves the state untouched when the disk refuses.
    if (auto guardado = guardar_sala(sala.ruta, credencial, destino); !guardado) {
        return guardado;
    }
    estado->token = std::move(credencial);
    estado->destino = std::move(destino);
    estado->secreto_pendiente.reset();
    // A running session compares generacion on every pass, so this bump makes it close and end.
    ++estado->generacion;
    return {};
}

std::expected<void, std::string> quitar_sala(Sala& sala) {
    auto estado = sala.emparejamiento.bloquear();
    estado->token.reset();
    estado->destino.reset();
    estado->secreto_pendiente.reset();
    ++estado->generacion;
    return comun::quitar_archivo(sala.ruta);
}

void olvidar_credencial(Sala& sala, std::uint64_t generacion_vista) {
    std::expected<void, std::string> guardado;
    {
        auto estado = sala.emparejamiento.bloquear();
        if (estado->generacion != generacion_vista) {
            return;  // the page changed the pairing meanwhile
        }
        estado->token.reset();
        estado->destino.reset();
        // This equals ++generacion, since the check above proved the two match.
        estado->generacion = generacion_vista + 1;
        // The write stays under the lock so the file and memory cannot diverge; its result is kept
        // only for the log below.
        guardado = guardar_sala(sala.ruta, std::nullopt, std::nullopt);
    }
    // Logged after the lock: no other lock is ever taken while emparejamiento is held.
    if (!guardado) {
        registrar_linea(NIVEL_ERROR,
                        fmt::format("No se pudo borrar sala.json: {}", guardado.error()));
    }
}

std::string texto_de_sala(const std::optional<std::string>& token,
                          const std::optional<Destino>& destino) {
    // Example: no token and no destination give {"token":null,"destino":null}.
    std::string texto = R"({"token":)";
    if (token) {
        comun::json::escribir_cadena(texto, *token);
    } else {
        texto += "null";
    }
    texto += R"(,"destino":)";
    if (destino) {
        escribir_destino(texto, *destino);
    } else {
        texto += "null";
    }
    texto += '}';
    return texto;
}

std::expected<void, std::string> guardar_sala(const std::filesystem::path& ruta,
                                              const std::optional<std::string>& token,
                                              const std::optional<Destino>& destino) {
    std::filesystem::path temporal = ruta;
    // For sala.json this gives sala.json.tmp, the sibling written first.
    temporal.replace_extension("json.tmp");
    // The token is a bearer credential: nobody else may read it or point our write elsewhere.
    return comun::escribir_reemplazando(ruta, temporal, texto_de_sala(token, destino),
                                        comun::Acceso::Privado);
}

}  // namespace impresora
