/*
 * Parses sala.json in a single left-to-right pass with the streaming reader, without building a
 * tree. leer_guardado peeks at the first character and reads the object or array form inside
 * anidado, which charges the nesting budget. A "destino" value goes through leer_destino, which
 * dispatches again and fills a DestinoEnLectura by name or position. completo then checks that the
 * required fields are present. Every step returns std::unexpected on failure and the callers pass
 * it up unchanged, so the first error ends the read. cargar_guardado wraps this for start-up,
 * turning every failure into an empty record.
 */
#include "impresora/src/guardado.hpp"

#include <type_traits>

#include <fmt/format.h>

#include "comun/archivo.hpp"
#include "comun/json/descripcion.hpp"
#include "comun/rutas.hpp"
#include "comun/utf8.hpp"
#include "impresora/src/destino_en_lectura.hpp"
#include "impresora/src/registro.hpp"

namespace impresora {

namespace {

namespace json = comun::json;
using json::LectorContinuo;
using json::Resultado;

// Named in the type error when the value is neither an object nor an array.
constexpr std::string_view ESPERADO_GUARDADO = "struct Guardado";
constexpr std::string_view ESPERADO_DESTINO = "struct Destino";

// Stores a read value into its field, or hands the reading's error on.
template <class T, class Campo>
Resultado<void> guardar_en(Resultado<T> leido, Campo& campo) {
    // On failure the field is left as it was and the error moves up.
    if (!leido) {
        return std::unexpected(std::move(leido.error()));
    }
    campo = std::move(*leido);
    return {};
}

// How the stream reads a value of a field's type.
template <class T>
constexpr auto lectura_de() {
    // Chosen at compile time as a member pointer. Any T other than string or uint16 reads as a
    // boolean, which covers enviarSiempre.
    if constexpr (std::is_same_v<T, std::string>) {
        return &LectorContinuo::leer_texto;
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        return &LectorContinuo::leer_u16;
    } else {
        return &LectorContinuo::leer_booleano;
    }
}

template <class T>
Resultado<void> leer_en(LectorContinuo& lector, std::optional<T>& campo) {
    // The reader's own method for T runs on lector; its result and its error go through
    // guardar_en.
    return guardar_en((lector.*lectura_de<T>())(), campo);
}

// The member named nombre, after its name: its value, "duplicate field" for a second one, or a
// skip for a name that is no field.
Resultado<void> leer_miembro_de_destino(LectorContinuo& lector, DestinoEnLectura& campos,
                                        const std::string& nombre) {
    // A name that is no field has its value skipped. A known name is checked for a repeat before
    // its colon is read.
    std::optional<DestinoEnLectura::Campo> campo = DestinoEnLectura::por_nombre(nombre);
    if (!campo) {
        return lector.saltar_valor();
    }
    return campos.llenar(*campo, [&](auto& valor) -> Resultado<void> {
        // A slot that is already filled means the name came earlier, so {"api":"a","api":"b"}
        // fails at the second "api" before its value is read.
        if (valor) {
            return std::unexpected(lector.error_de_registro(json::campo_repetido(nombre)));
        }
        if (auto dos_puntos = lector.leer_dos_puntos(); !dos_puntos) {
            return dos_puntos;
        }
        return leer_en(lector, valor);
    });
}

// After the closing bracket or brace: the first required field that is missing, if any.
Resultado<Destino> completo(DestinoEnLectura&& campos, const LectorContinuo& lector) {
    // ausente checks in the order api, sala, impresora, ancho.
    if (std::optional<std::string_view> falta = campos.ausente()) {
        return std::unexpected(lector.error_de_registro(json::campo_ausente(*falta)));
    }
    return std::move(campos).tomar();
}

Resultado<Destino> leer_destino_objeto(LectorContinuo& lector) {
    DestinoEnLectura campos;
    auto miembros = lector.leer_miembros(
        [&](const std::string& nombre) { return leer_miembro_de_destino(lector, campos, nombre); });
    if (!miembros) {
        return std::unexpected(std::move(miembros.error()));
    }
    return completo(std::move(campos), lector);
}

Resultado<Destino> leer_destino_lista(LectorContinuo& lector) {
    DestinoEnLectura campos;
    bool primero = true;
    std::size_t leidos = 0;
    // Each element in declaration order; the list may stop after the last required one.
    while (leidos < DestinoEnLectura::CAMPOS) {
        // A result of false means the closing bracket came; a failure is returned at once.
        auto hay = lector.siguiente_elemento(primero);
        if (!hay) {
            return std::unexpected(std::move(hay.error()));
        }
        if (!*hay) {
            break;
        }
        // Position leidos selects the field, so element 0 fills api and element 4 fills
        // enviarSiempre.
        auto leido = campos.llenar(DestinoEnLectura::por_posicion(leidos),
                                   [&](auto& valor) { return leer_en(lector, valor); });
        if (!leido) {
            return std::unexpected(std::move(leido.error()));
        }
        ++leidos;
    }
    if (auto cierre = lector.cerrar_lista(); !cierre) {
        return std::unexpected(std::move(cierre.error()));
    }
    // The count is checked after the closing bracket. Example: ["a","b","c"] reports length 3
    // against LISTA_ESPERADA.
    if (leidos < DestinoEnLectura::REQUERIDOS) {
        return std::unexpected(lector.error_de_registro(
            json::longitud_invalida(leidos, DestinoEnLectura::LISTA_ESPERADA)));
    }
    // Once four positions are read, all required slots are filled and completo only builds the
    // record.
    return completo(std::move(campos), lector);
}

// An array or object: spends a unit of the nesting budget for as long as it is read.
template <class Leer>
auto anidado(LectorContinuo& lector, Leer leer) -> decltype(leer(lector)) {
    // When entrar fails, the bracket is not consumed and its error is returned.
    if (auto entrada = lector.entrar(); !entrada) {
        return std::unexpected(std::move(entrada.error()));
    }
    // Consumes the '{' or '[' that the caller only peeked at.
    lector.tomar();
    auto resultado = leer(lector);
    // Runs whatever leer returned, so the budget is released on errors as well.
    lector.salir();
    return resultado;
}

Resultado<Guardado> leer_guardado_objeto(LectorContinuo& lector) {
    Guardado guardado;
    bool visto_token = false;
    bool visto_destino = false;
    // Only "token" and "destino" are read; other members have their values skipped.
    auto miembros = lector.leer_miembros([&](const std::string& miembro) -> Resultado<void> {
        if (miembro != "token" && miembro != "destino") {
            return lector.saltar_valor();
        }
        // Binds to the flag of the member being read, so one repeat check serves both.
        bool& visto = miembro == "token" ? visto_token : visto_destino;
        if (visto) {
            return std::unexpected(lector.error_de_registro(json::campo_repetido(miembro)));
        }
        visto = true;
        if (auto dos_puntos = lector.leer_dos_puntos(); !dos_puntos) {
            return dos_puntos;
        }
        // Both accept null: the token through leer_texto_opcional, the destino as nullopt from
        // leer_destino.
        return miembro == "token" ? guardar_en(lector.leer_texto_opcional(), guardado.token)
                                  : guardar_en(leer_destino(lector), guardado.destino);
    });
    if (!miembros) {
        return std::unexpected(std::move(miembros.error()));
    }
    // Members that never appeared stay nullopt.
    return guardado;
}

// Reads zero, one or two elements in the order token, destino; [] gives an empty record.
Resultado<Guardado> leer_guardado_lista(LectorContinuo& lector) {
    Guardado guardado;
    bool primero = true;
    auto hay = lector.siguiente_elemento(primero);
    // A failure in either siguiente_elemento call falls through to the check below.
    if (hay && *hay) {
        if (auto token = guardar_en(lector.leer_texto_opcional(), guardado.token); !token) {
            return std::unexpected(std::move(token.error()));
        }
        hay = lector.siguiente_elemento(primero);
        if (hay && *hay) {
            if (auto destino = guardar_en(leer_destino(lector), guardado.destino); !destino) {
                return std::unexpected(std::move(destino.error()));
            }
        }
    }
    // Returns the error of whichever siguiente_elemento call failed.
    if (!hay) {
        return std::unexpected(std::move(hay.error()));
    }
    if (auto cierre = lector.cerrar_lista(); !cierre) {
        return std::unexpected(std::move(cierre.error()));
    }
    return guardado;
}

}  // namespace

Resultado<std::optional<Destino>> leer_destino(LectorContinuo& lector) {
    std::optional<char> siguiente = lector.mirar();
    if (!siguiente) {
        // Text that ends where a value should start.
        return std::unexpected(lector.error_al_mirar(json::mensaje::FIN_EN_VALOR));
    }
    Resultado<Destino> destino;
    switch (*siguiente) {
        case 'n': {
            // The peeked 'n' is consumed, and leer_literal must find "ull" after it.
            lector.tomar();
            if (auto nulo = lector.leer_literal("ull"); !nulo) {
                return std::unexpected(std::move(nulo.error()));
            }
            return std::nullopt;
        }
        case '{':
            destino = anidado(lector, leer_destino_objeto);
            break;
        case '[':
            destino = anidado(lector, leer_destino_lista);
            break;
        default:
            // Any other character, a string or a number included, is a type error naming "struct
            // Destino".
            return std::unexpected(lector.tipo_invalido(ESPERADO_DESTINO));
    }
    if (!destino) {
        return std::unexpected(std::move(destino.error()));
    }
    return std::move(*destino);
}

Resultado<Guardado> leer_guardado(std::string_view texto) {
    LectorContinuo lector(texto);
    std::optional<char> siguiente = lector.mirar();
    if (!siguiente) {
        return std::unexpected(lector.error_al_mirar(json::mensaje::FIN_EN_VALOR));
    }
    Resultado<Guardado> guardado;
    if (*siguiente == '{') {
        guardado = anidado(lector, leer_guardado_objeto);
    } else if (*siguiente == '[') {
        guardado = anidado(lector, leer_guardado_lista);
    } else {
        return std::unexpected(lector.tipo_invalido(ESPERADO_GUARDADO));
    }
    if (!guardado) {
        return guardado;
    }
    // Even a record that parsed is rejected if terminar finds fault with what follows it.
    if (auto fin = lector.terminar(); !fin) {
        return std::unexpected(std::move(fin.error()));
    }
    return guardado;
}

Guardado cargar_guardado(const std::filesystem::path& ruta) {
    // A symbolic link in its place is not our file: reading it would take someone else's pairing.
    std::expected<std::string, std::string> texto =
        comun::leer_archivo(ruta, comun::Acceso::Privado);
    // Invalid UTF-8 is treated like a missing file: an empty record, with no log line.
    if (!texto || !comun::es_utf8_valido(*texto)) {
        return {};  // missing or unreadable: simply not paired
    }
    Resultado<Guardado> guardado = leer_guardado(*texto);
    if (!guardado) {
        // Unlike a missing file, a file that does not parse is logged with its path and the
        // parser's error text.
        registrar_linea(NIVEL_ERROR,
                        fmt::format("{} no se pudo leer: {}", comun::texto_de_ruta(ruta),
                                    guardado.error().texto()));
        return {};
    }
    return std::move(*guardado);
}

}  // namespace impresora
