// The URL Standard's shared test data (web-platform-tests, url/resources): every absolute address
// of urltestdata.json and every host of toascii.json, part by part, or its refusal. An entry the
// parser does not follow is listed below with the reason; a listed entry that starts to agree
// fails the test, so the list never outlives its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "comun/archivo.hpp"
#include "comun/json/lector.hpp"
#include "comun/url/url.hpp"

namespace {

using comun::Url;

// Entries whose expected result this parser deliberately does not give, keyed by their input.
// WebKit, which shows the register, gives what this parser gives for each of them.
constexpr std::string_view kEspacioAntesDeConsulta =
    "this copy of the data predates the standard's rule that the last space of an opaque path "
    "before \"?\" or \"#\" is written \"%20\", so the path survives a reparse of the href; the "
    "parser follows the rule";
const std::map<std::string_view, std::string_view> kExcepcionesDeUrls = {
    {"non-special:opaque  ?hi", kEspacioAntesDeConsulta},
    {"non-special:opaque  #hi", kEspacioAntesDeConsulta},
};
const std::map<std::string_view, std::string_view> kExcepcionesDeHosts = {
    {"1.\u064a",
     "UTS #46 with CheckBidi holds every label of a domain with a right-to-left label to the Bidi "
     "rule of RFC 5893, whose first condition refuses the label \"1\" (it starts with a digit); "
     "ICU refuses it so, and the data follows a proposed relaxation for digit labels before the "
     "right-to-left one that UTS #46 does not make"},
};

nlohmann::json leer_datos(std::string_view nombre) {
    const auto texto = comun::leer_archivo(std::string(DATOS_DE_URL) + "/" + std::string(nombre));
    if (!texto) {
        ADD_FAILURE() << nombre << ": " << texto.error();
        return nlohmann::json::array();
    }
    auto datos = comun::json::leer_json(*texto);
    if (!datos) {
        ADD_FAILURE() << nombre << ": " << datos.error().mensaje;
        return nlohmann::json::array();
    }
    return std::move(*datos);
}

// The parts as the URL API of a browser shows them.
std::map<std::string, std::string> partes(const Url& url) {
    const std::string puerto = url.puerto() ? std::to_string(*url.puerto()) : "";
    const std::string nombre_de_host = url.host().value_or("");
    const auto con_marca = [](char marca, const std::optional<std::string>& parte) {
        return parte && !parte->empty() ? marca + *parte : std::string();
    };
    return {
        {"href", url.href()},
        {"origin", url.origen()},
        {"protocol", url.esquema() + ":"},
        {"username", url.usuario()},
        {"password", url.contrasena()},
        {"host", puerto.empty() ? nombre_de_host : nombre_de_host + ":" + puerto},
        {"hostname", nombre_de_host},
        {"port", puerto},
        {"pathname", url.ruta()},
        {"search", con_marca('?', url.consulta())},
        {"hash", con_marca('#', url.fragmento())},
    };
}

// Empty when the address parses as expected; otherwise what differs.
std::string diferencias(std::string_view entrada, const nlohmann::json& esperado) {
    const auto url = Url::analizar(entrada);
    if (esperado.value("failure", false)) {
        return url ? "se esperaba un rechazo y dio " + url->href() : "";
    }
    if (!url) {
        return "rechazada: " + url.error();
    }
    std::string salida;
    for (const auto& [nombre, valor] : partes(*url)) {
        if (esperado.contains(nombre) && esperado.at(nombre).get<std::string>() != valor) {
            salida += nombre + " es \"" + valor + "\", se esperaba \"" +
                      esperado.at(nombre).get<std::string>() + "\"; ";
        }
    }
    return salida;
}

// One entry of the data and what this parser gives otherwise (empty when it agrees).
struct Caso {
    std::string entrada;
    std::string diferencia;
};

// Every case agrees unless it is listed, and every listed one still disagrees.
void comprobar(const std::vector<Caso>& casos,
               const std::map<std::string_view, std::string_view>& excepciones) {
    for (const Caso& caso : casos) {
        const auto excepcion = excepciones.find(caso.entrada);
        if (excepcion == excepciones.end()) {
            EXPECT_EQ(caso.diferencia, "") << "entrada: " << caso.entrada;
        } else {
            EXPECT_NE(caso.diferencia, "")
                << "entrada: " << caso.entrada << " ya sigue los datos; sobra su excepción ("
                << excepcion->second << ")";
        }
    }
    for (const auto& [entrada, razon] : excepciones) {
        const bool esta = std::any_of(casos.begin(), casos.end(),
                                      [&](const Caso& caso) { return caso.entrada == entrada; });
        EXPECT_TRUE(esta) << "la excepción " << entrada << " no es de ningún caso";
    }
}

TEST(UrlConformidad, DireccionesAbsolutasDeUrltestdata) {
    std::vector<Caso> casos;
    for (const auto& entrada : leer_datos("urltestdata.json")) {
        if (!entrada.is_object() || !entrada.value("base", nlohmann::json()).is_null()) {
            continue;
        }
        const std::string texto = entrada.at("input").get<std::string>();
        casos.push_back({texto, diferencias(texto, entrada)});
    }
    EXPECT_EQ(casos.size(), 538u);
    comprobar(casos, kExcepcionesDeUrls);
}

// Each host as the host of an http address, as browsers test it.
TEST(UrlConformidad, HostsDeToascii) {
    std::vector<Caso> casos;
    for (const auto& entrada : leer_datos("toascii.json")) {
        if (!entrada.is_object()) {
            continue;
        }
        const std::string host = entrada.at("input").get<std::string>();
        const nlohmann::json& salida_esperada = entrada.at("output");
        nlohmann::json esperado = {{"failure", salida_esperada.is_null()}};
        if (!salida_esperada.is_null()) {
            const std::string salida = salida_esperada.get<std::string>();
            esperado["href"] = "http://" + salida + "/x";
            esperado["host"] = salida;
            esperado["hostname"] = salida;
            esperado["pathname"] = "/x";
        }
        casos.push_back({host, diferencias("http://" + host + "/x", esperado)});
    }
    EXPECT_EQ(casos.size(), 43u);
    comprobar(casos, kExcepcionesDeHosts);
}

}  // namespace
