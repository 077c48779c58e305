#include "impresora/src/guardado.hpp"

#include <fmt/format.h>

#include "comun/archivo.hpp"
#include "comun/json/descripcion.hpp"
#include "comun/rutas.hpp"
#include "comun/utf8.hpp"
#include "impresora/src/registro.hpp"

namespace impresora {

namespace {

namespace json = comun::json;
using json::LectorContinuo;
using json::Resultado;

constexpr std::string_view ESPERADO_GUARDADO = "struct Guardado";
constexpr std::string_view ESPERADO_DESTINO = "struct Destino";
constexpr std::string_view ESPERADO_DESTINO_LISTA = "struct Destino with 5 elements";

// Stores a read value into its field, or hands the reading's error on.
template <class T, class Campo>
Resultado<void> guardar_en(Resultado<T> leido, Campo& campo) {
    if (!leido) {
        return std::unexpected(std::move(leido.error()));
    }
    campo = std::move(*leido);
    return {};
}

// The fields of Destino as they are being read: each one once.
struct DestinoEnLectura {
    std::optional<std::string> api;
    std::optional<std::string> sala;
    std::optional<std::string> impresora;
    std::optional<std::uint16_t> ancho;
    std::optional<bool> enviarSiempre;

    // The member named nombre, after its name: its value, "duplicate field" for a second one,
    // or a skip for a name that is no field.
    Resultado<void> leer_miembro(LectorContinuo& lector, const std::string& nombre) {
        if (nombre == "api") {
            return leer_campo(lector, nombre, api, &LectorContinuo::leer_texto);
        }
        if (nombre == "sala") {
            return leer_campo(lector, nombre, sala, &LectorContinuo::leer_texto);
        }
        if (nombre == "impresora") {
            return leer_campo(lector, nombre, impresora, &LectorContinuo::leer_texto);
        }
        if (nombre == "ancho") {
            return leer_campo(lector, nombre, ancho, &LectorContinuo::leer_u16);
        }
        if (nombre == "enviarSiempre") {
            return leer_campo(lector, nombre, enviarSiempre, &LectorContinuo::leer_booleano);
        }
        return lector.saltar_valor();
    }

    template <class T>
    static Resultado<void> leer_campo(LectorContinuo& lector, std::string_view nombre,
                                      std::optional<T>& campo,
                                      Resultado<T> (LectorContinuo::*leer)()) {
        if (campo) {
            return std::unexpected(lector.error_de_registro(json::campo_repetido(nombre)));
        }
        if (auto dos_puntos = lector.leer_dos_puntos(); !dos_puntos) {
            return dos_puntos;
        }
        return guardar_en((lector.*leer)(), campo);
    }

    // After the closing brace: the first required field that is missing, in declaration order.
    Resultado<Destino> completo(const LectorContinuo& lector) && {
        for (auto [presente, nombre] :
             {std::pair{api.has_value(), "api"}, std::pair{sala.has_value(), "sala"},
              std::pair{impresora.has_value(), "impresora"},
              std::pair{ancho.has_value(), "ancho"}}) {
            if (!presente) {
                return std::unexpected(lector.error_de_registro(json::campo_ausente(nombre)));
            }
        }
        return Destino{.api = std::move(*api),
                       .sala = std::move(*sala),
                       .impresora = std::move(*impresora),
                       .ancho = *ancho,
                       .enviarSiempre = enviarSiempre.value_or(false)};
    }
};

Resultado<Destino> leer_destino_objeto(LectorContinuo& lector) {
    DestinoEnLectura campos;
    bool primero = true;
    while (true) {
        auto nombre = lector.siguiente_nombre(primero);
        if (!nombre) {
            return std::unexpected(std::move(nombre.error()));
        }
        if (!*nombre) {
            break;
        }
        if (auto miembro = campos.leer_miembro(lector, **nombre); !miembro) {
            return std::unexpected(std::move(miembro.error()));
        }
    }
    if (auto cierre = lector.cerrar_objeto(); !cierre) {
        return std::unexpected(std::move(cierre.error()));
    }
    return std::move(campos).completo(lector);
}

Resultado<Destino> leer_destino_lista(LectorContinuo& lector) {
    DestinoEnLectura campos;
    bool primero = true;
    std::size_t leidos = 0;
    // Each element in declaration order; the list may stop after the fourth.
    auto siguiente = [&](auto& campo, auto leer) -> Resultado<bool> {
        auto hay = lector.siguiente_elemento(primero);
        if (!hay || !*hay) {
            return hay;
        }
        if (auto leido = guardar_en((lector.*leer)(), campo); !leido) {
            return std::unexpected(std::move(leido.error()));
        }
        ++leidos;
        return true;
    };
    Resultado<bool> hay = siguiente(campos.api, &LectorContinuo::leer_texto);
    if (hay && *hay) {
        hay = siguiente(campos.sala, &LectorContinuo::leer_texto);
    }
    if (hay && *hay) {
        hay = siguiente(campos.impresora, &LectorContinuo::leer_texto);
    }
    if (hay && *hay) {
        hay = siguiente(campos.ancho, &LectorContinuo::leer_u16);
    }
    if (hay && *hay) {
        hay = siguiente(campos.enviarSiempre, &LectorContinuo::leer_booleano);
    }
    if (!hay) {
        return std::unexpected(std::move(hay.error()));
    }
    if (auto cierre = lector.cerrar_lista(); !cierre) {
        return std::unexpected(std::move(cierre.error()));
    }
    if (leidos < 4) {
        return std::unexpected(
            lector.error_de_registro(json::longitud_invalida(leidos, ESPERADO_DESTINO_LISTA)));
    }
    return std::move(campos).completo(lector);
}

// An array or object: spends a unit of the nesting budget for as long as it is read.
template <class Leer>
auto anidado(LectorContinuo& lector, Leer leer) -> decltype(leer(lector)) {
    if (auto entrada = lector.entrar(); !entrada) {
        return std::unexpected(std::move(entrada.error()));
    }
    lector.tomar();
    auto resultado = leer(lector);
    lector.salir();
    return resultado;
}

Resultado<Guardado> leer_guardado_objeto(LectorContinuo& lector) {
    Guardado guardado;
    bool visto_token = false;
    bool visto_destino = false;
    bool primero = true;
    while (true) {
        auto nombre = lector.siguiente_nombre(primero);
        if (!nombre) {
            return std::unexpected(std::move(nombre.error()));
        }
        if (!*nombre) {
            break;
        }
        const std::string& miembro = **nombre;
        Resultado<void> leido;
        if (miembro == "token" || miembro == "destino") {
            bool& visto = miembro == "token" ? visto_token : visto_destino;
            if (visto) {
                return std::unexpected(lector.error_de_registro(json::campo_repetido(miembro)));
            }
            visto = true;
            leido = lector.leer_dos_puntos();
            if (leido) {
                leido = miembro == "token"
                            ? guardar_en(lector.leer_texto_opcional(), guardado.token)
                            : guardar_en(leer_destino(lector), guardado.destino);
            }
        } else {
            leido = lector.saltar_valor();
        }
        if (!leido) {
            return std::unexpected(std::move(leido.error()));
        }
    }
    if (auto cierre = lector.cerrar_objeto(); !cierre) {
        return std::unexpected(std::move(cierre.error()));
    }
    return guardado;
}

Resultado<Guardado> leer_guardado_lista(LectorContinuo& lector) {
    Guardado guardado;
    bool primero = true;
    auto hay = lector.siguiente_elemento(primero);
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
        return std::unexpected(lector.error_al_mirar(json::mensaje::FIN_EN_VALOR));
    }
    Resultado<Destino> destino;
    switch (*siguiente) {
        case 'n': {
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
    if (auto fin = lector.terminar(); !fin) {
        return std::unexpected(std::move(fin.error()));
    }
    return guardado;
}

Guardado cargar_guardado(const std::filesystem::path& ruta) {
    // A symbolic link in its place is not our file: reading it would take someone else's pairing.
    std::expected<std::string, std::string> texto =
        comun::leer_archivo(ruta, comun::Acceso::Privado);
    if (!texto || !comun::es_utf8_valido(*texto)) {
        return {};  // missing or unreadable: simply not paired
    }
    Resultado<Guardado> guardado = leer_guardado(*texto);
    if (!guardado) {
        registrar_linea(NIVEL_ERROR,
                        fmt::format("{} no se pudo leer: {}", comun::texto_de_ruta(ruta),
                                    guardado.error().texto()));
        return {};
    }
    return std::move(*guardado);
}

}  // namespace impresora
