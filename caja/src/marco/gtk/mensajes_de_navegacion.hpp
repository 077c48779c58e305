#pragma once

// How the web extension asks the window, before a request leaves, whether an address of the
// window's own document may load. WebKit's send-request is synchronous in the web process, and
// waiting there for a WebKit user message would need a nested main loop, which would run page
// scripts and timers in the middle of a load. So each page gets a private socket pair: the
// extension hands one end to its own webview with a user message, then asks over its own end and
// blocks on the answer, which the window gives from its main loop. Both sides build from this one
// header.

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace caja::marco::gtk {

// The user message that carries the window's end of the socket (the one file descriptor of its
// list). A page sends it again whenever it is created, so a restarted web process brings a new
// one.
inline constexpr const char* CANAL_DE_NAVEGACION = "vorbel-caja:navegacion";

// A question: its number, the address's length, then the address's bytes.
struct PreguntaDeNavegacion {
    std::uint32_t numero;
    std::uint32_t largo;
};

// An answer: the number of the question it answers and whether the address may load (1) or not
// (0).
struct RespuestaDeNavegacion {
    std::uint32_t numero;
    std::uint8_t permitida;
};

// What a refused request of the window's document is turned into. Cancelling it outright would
// have WebKit commit an empty document in place of the page; this address instead fails the
// navigation, which the window drops without a word, and the page stays.
inline constexpr const char* DIRECCION_RECHAZADA = "vorbel-caja-rechazada:";

// Whether an address is fetched from the web (http or https): the web extension asks the
// navigation hook about those before the window's document requests them (WebKitGTK's own
// navigation decision does not tell the window's document from a frame); the window decides the
// others itself when their navigation starts.
inline bool es_direccion_web(std::string_view url) {
    return url.starts_with("http:") || url.starts_with("https:");
}

// Longer addresses are refused without asking: none of them is the point of sale.
inline constexpr std::uint32_t LARGO_MAXIMO_DE_DIRECCION = 1U << 20;

// Reads exactly largo bytes from the socket, waiting at most espera_ms for each part of them;
// false when the peer is gone, fails or keeps silent that long.
inline bool leer_con_plazo(int socket, void* destino, std::size_t largo, int espera_ms) {
    auto* bytes = static_cast<char*>(destino);
    std::size_t leido = 0;
    while (leido < largo) {
        pollfd espera{.fd = socket, .events = POLLIN, .revents = 0};
        const int listo = poll(&espera, 1, espera_ms);
        if (listo < 0 && errno == EINTR) {
            continue;
        }
        if (listo <= 0) {
            return false;
        }
        const ssize_t parte = read(socket, bytes + leido, largo - leido);
        if (parte < 0 && errno == EINTR) {
            continue;
        }
        if (parte <= 0) {
            return false;
        }
        leido += static_cast<std::size_t>(parte);
    }
    return true;
}

}  // namespace caja::marco::gtk
