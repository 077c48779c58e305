/*
 * Builds a nlohmann::json tree from text by recursive descent over LectorContinuo, which holds the
 * position and reports errors with it. leer_valor picks the kind of value from the next byte.
 * Arrays and objects go through leer_anidado, which takes one level of the nesting budget before
 * reading and gives it back after. Their loops ask the reader for each separator and closing
 * bracket. Any error is returned upwards at once; leer_json then asks terminar() to confirm that
 * nothing but the one value was in the text.
 */
#include "comun/json/lector.hpp"

#include <utility>

#include "comun/json/lector_continuo.hpp"

namespace comun::json {

namespace {

using nlohmann::json;

// Declared first because leer_lista and leer_objeto recurse into it before its definition.
Resultado<json> leer_valor(LectorContinuo& lector);

// Each alternative of Numero becomes the matching json number kind: uint64 as unsigned, int64 as
// integer, double as float.
json valor_de_numero(const Numero& numero) {
    return std::visit([](auto n) { return json(n); }, numero);
}

// The opening '[' has already been taken by leer_anidado.
Resultado<json> leer_lista(LectorContinuo& lector) {
    json lista = json::array();
    auto& elementos = lista.get_ref<json::array_t&>();
    bool primero = true;
    for (;;) {
        // siguiente_elemento takes a separating comma and answers false at ']', leaving that byte
        // for cerrar_lista; true leaves the reader at the next element.
        const auto sigue = lector.siguiente_elemento(primero);
        if (!sigue) {
            return std::unexpected(sigue.error());
        }
        if (!*sigue) {
            break;
        }
        auto elemento = leer_valor(lector);
        if (!elemento) {
            return elemento;
        }
        elementos.push_back(std::move(*elemento));
    }
    if (auto cierre = lector.cerrar_lista(); !cierre) {
        return std::unexpected(std::move(cierre.error()));
    }
    return lista;
}

Resultado<json> leer_objeto(LectorContinuo& lector) {
    json objeto = json::object();
    auto& miembros = objeto.get_ref<json::object_t&>();
    bool primero = true;
    for (;;) {
        // An empty optional means '}' is next; otherwise the key was read as a full string,
        // escapes decoded.
        auto nombre = lector.siguiente_nombre(primero);
        if (!nombre) {
            return std::unexpected(std::move(nombre.error()));
        }
        if (!*nombre) {
            break;
        }
        if (auto dos_puntos = lector.leer_dos_puntos(); !dos_puntos) {
            return std::unexpected(std::move(dos_puntos.error()));
        }
        auto valor = leer_valor(lector);
        if (!valor) {
            return valor;
        }
        // A key written twice keeps the value written last.
        miembros.insert_or_assign(std::move(**nombre), std::move(*valor));
    }
    if (auto cierre = lector.cerrar_objeto(); !cierre) {
        return std::unexpected(std::move(cierre.error()));
    }
    return objeto;
}

// entrar is called before the bracket is taken, so a depth error points at the bracket itself.
// When entrar refuses it has already undone its own decrement, so there is nothing for salir to
// give back.
Resultado<json> leer_anidado(LectorContinuo& lector, bool es_lista) {
    if (auto entrada = lector.entrar(); !entrada) {
        return std::unexpected(std::move(entrada.error()));
    }
    lector.tomar();
    auto valor = es_lista ? leer_lista(lector) : leer_objeto(lector);
    // salir runs whether or not the inner read failed, so each successful entrar is matched by
    // exactly one salir.
    lector.salir();
    return valor;
}

// The switch in leer_valor has matched the first letter; tomar takes it and leer_literal checks
// the rest, such as "ull" after 'n'.
Resultado<json> leer_literal(LectorContinuo& lector, std::string_view resto, json valor) {
    lector.tomar();
    if (auto literal = lector.leer_literal(resto); !literal) {
        return std::unexpected(std::move(literal.error()));
    }
    return valor;
}

Resultado<json> leer_valor(LectorContinuo& lector) {
    const auto c = lector.mirar();
    if (!c) {
        return std::unexpected(lector.error_al_mirar(mensaje::FIN_EN_VALOR));
    }
    switch (*c) {
        case 'n':
            return leer_literal(lector, "ull", json(nullptr));
        case 't':
            return leer_literal(lector, "rue", json(true));
        case 'f':
            return leer_literal(lector, "alse", json(false));
        case '"': {
            lector.tomar();
            auto texto = lector.leer_cadena();
            if (!texto) {
                return std::unexpected(std::move(texto.error()));
            }
            return json(std::move(*texto));
        }
        case '[':
            return leer_anidado(lector, true);
        case '{':
            return leer_anidado(lector, false);
        default: {
            // Any byte that cannot start a value, for example '}' or 'x', is refused as "expected
            // value" at that byte.
            if (*c != '-' && (*c < '0' || *c > '9')) {
                return std::unexpected(lector.error_al_mirar(mensaje::SE_ESPERABA_VALOR));
            }
            const auto numero = lector.leer_numero();
            if (!numero) {
                return std::unexpected(numero.error());
            }
            return valor_de_numero(*numero);
        }
    }
}

}  // namespace

// A value followed by more text is refused by terminar with "trailing characters"; the value read
// so far is discarded.
Resultado<nlohmann::json> leer_json(std::string_view texto) {
    LectorContinuo lector(texto);
    auto valor = leer_valor(lector);
    if (!valor) {
        return valor;
    }
    if (auto fin = lector.terminar(); !fin) {
        return std::unexpected(std::move(fin.error()));
    }
    return valor;
}

}  // namespace comun::json
