#pragma once

// Every host name the program knows by heart. The point of sale's address comes from the build
// (VORBEL_CAJA_URL); the production API host follows from it, the rest are fixed here.

#include <array>
#include <cstddef>
#include <string_view>

#include "direccion_de_la_caja.hpp"

namespace comun::hosts {

namespace detalle {

// The host of a fixed "scheme://host[:port][/...]" address, read at compile time.
constexpr std::string_view host_de_direccion_fija(std::string_view direccion) {
    std::size_t inicio = direccion.find("://");
    if (inicio == std::string_view::npos) {
        return {};
    }
    std::string_view resto = direccion.substr(inicio + 3);
    return resto.substr(0, resto.find_first_of(":/?#"));
}

template <std::size_t N>
struct TextoFijo {
    std::array<char, N> letras{};
    constexpr std::string_view vista() const { return {letras.data(), N}; }
};

template <std::size_t N>
constexpr TextoFijo<N> unir(std::string_view a, std::string_view b) {
    TextoFijo<N> texto;
    std::size_t i = 0;
    for (char c : a) {
        texto.letras[i++] = c;
    }
    for (char c : b) {
        texto.letras[i++] = c;
    }
    return texto;
}

}  // namespace detalle

// The web point of sale the window opens.
inline constexpr std::string_view URL_CAJA = VORBEL_CAJA_URL;

// Production point of sale, and its store API host: the same host with "api." in front.
inline constexpr std::string_view HOST_CAJA = detalle::host_de_direccion_fija(URL_CAJA);
inline constexpr auto HOST_API_TEXTO = detalle::unir<4 + HOST_CAJA.size()>("api.", HOST_CAJA);
inline constexpr std::string_view HOST_API = HOST_API_TEXTO.vista();

// Development point of sale (the second origin the page command is open to) and its API host,
// which lives on a hosting provider's domain.
inline constexpr std::string_view URL_CAJA_PRUEBAS = "https://vorbel.nube.example";
inline constexpr std::string_view HOST_CAJA_PRUEBAS =
    detalle::host_de_direccion_fija(URL_CAJA_PRUEBAS);
inline constexpr std::string_view HOST_API_PRUEBAS = "api-pruebas.example.net";

// The store relay, in production and in development.
inline constexpr std::string_view HOST_SALA = "salas.relevo.example.com";
inline constexpr std::string_view HOST_SALA_PRUEBAS = "salas-de-pruebas.example.net";

// A second development API host, on an outside hosting service.
inline constexpr std::string_view HOST_API_PRUEBAS_EXTERNO =
    "api-pruebas-7f3k2.hospedaje-ajeno.example.net";

// The hosts a pairing may name without config.json listing them; all lower case.
inline constexpr std::array<std::string_view, 5> HOSTS_DE_SALA = {
    HOST_API, HOST_API_PRUEBAS, HOST_SALA, HOST_SALA_PRUEBAS, HOST_API_PRUEBAS_EXTERNO};

// The payment provider's sites, which the window keeps as it keeps the point of sale: its brand
// and its sister marketplace, each in a global and a Mexican form.
inline constexpr std::array<std::string_view, 4> DOMINIOS_DE_PAGO = {
    "pagalo.example", "pagalo.mx.example", "mercadito.example", "mercadito.mx.example"};

// The identity provider whose sign-in pages may open as popups of the window.
inline constexpr std::string_view HOST_DE_INICIO_DE_SESION = "acceso.identidad.example";

static_assert(!HOST_CAJA.empty(), "VORBEL_CAJA_URL must be an absolute address with a host");

}  // namespace comun::hosts
