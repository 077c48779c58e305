/*
 * Lets the page of a view hand over a socket in a message, then answers its navigation questions
 * there on the main loop. Each question is a fixed-size header followed by that many address
 * bytes. decidir rules on the address, and the reply carries the question's number back. One
 * Atencion per view holds decidir, the current socket and its watch, and a newly handed socket
 * replaces the previous one.
 */
#include "caja/src/marco/gtk/decisiones_de_navegacion.hpp"

#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <unistd.h>

#include <string_view>
#include <utility>

#include "caja/src/marco/gtk/mensajes_de_navegacion.hpp"
#include "caja/src/marco/gtk/proteger.hpp"
#include "comun/descriptor.hpp"

namespace caja::marco::gtk {

namespace {

// The page writes each question whole before it waits; a page that stops halfway is not waited
// on for longer than this.
constexpr int ESPERA_DE_LECTURA_MS = 2000;

// Belongs to the signal connection of one view and holds at most one socket and one watch at a
// time.
struct Atencion {
    std::function<bool(const std::string&)> decidir;
    int socket = -1;
    guint fuente = 0;

    Atencion() = default;
    Atencion(const Atencion&) = delete;
    Atencion& operator=(const Atencion&) = delete;
    ~Atencion() { cerrar(); }

    // The watch goes before the socket, so no callback ever sees a closed descriptor; resetting
    // both fields makes repeated calls harmless.
    void cerrar() {
        if (fuente != 0) {
            g_source_remove(fuente);
            fuente = 0;
        }
        if (socket >= 0) {
            close(socket);
            socket = -1;
        }
    }
};

// The question's number is echoed, so the page can skip answers to questions it stopped waiting
// for.
bool contestar(int socket, std::uint32_t numero, bool permitida) {
    RespuestaDeNavegacion respuesta{};
    respuesta.numero = numero;
    respuesta.permitida = permitida ? 1 : 0;
    return comun::enviar_todo(socket, {reinterpret_cast<const char*>(&respuesta), sizeof respuesta})
        .has_value();
}

// One question, read and answered; false when the socket is done with.
bool atender_pregunta(Atencion& atencion) {
    PreguntaDeNavegacion pregunta{};
    // The length is checked before the address is allocated, and a short or late read ends the
    // socket.
    if (!leer_con_plazo(atencion.socket, &pregunta, sizeof pregunta, ESPERA_DE_LECTURA_MS) ||
        pregunta.largo > LARGO_MAXIMO_DE_DIRECCION) {
        return false;
    }
    std::string url(pregunta.largo, '\0');
    if (!leer_con_plazo(atencion.socket, url.data(), url.size(), ESPERA_DE_LECTURA_MS)) {
        return false;
    }
    // An address is refused unless decidir itself returns true.
    bool permitida = false;
    proteger([&] { permitida = atencion.decidir(url); });
    return contestar(atencion.socket, pregunta.numero, permitida);
}

gboolean al_poder_leer(gint, GIOCondition condicion, gpointer datos) {
    auto& atencion = *static_cast<Atencion*>(datos);
    // G_IO_HUP or G_IO_ERR without G_IO_IN takes the closing path.
    if ((condicion & G_IO_IN) != 0 && atender_pregunta(atencion)) {
        return G_SOURCE_CONTINUE;
    }
    // The page or its process is gone: its next page brings a socket of its own.
    atencion.fuente = 0;
    atencion.cerrar();
    return G_SOURCE_REMOVE;
}

gboolean al_recibir(WebKitWebView*, WebKitUserMessage* mensaje, gpointer datos) {
    // FALSE leaves messages with other names to the view's other handlers.
    if (std::string_view(webkit_user_message_get_name(mensaje)) != CANAL_DE_NAVEGACION) {
        return FALSE;
    }
    GUnixFDList* lista = webkit_user_message_get_fd_list(mensaje);
    if (lista == nullptr || g_unix_fd_list_get_length(lista) != 1) {
        // A malformed hand-over is still claimed as handled, and nothing is watched.
        return TRUE;
    }
    int socket = g_unix_fd_list_get(lista, 0, nullptr);
    if (socket < 0) {
        return TRUE;
    }
    auto& atencion = *static_cast<Atencion*>(datos);
    // A new page's socket ends the watch on the old one.
    atencion.cerrar();
    atencion.socket = socket;
    atencion.fuente = g_unix_fd_add_full(G_PRIORITY_DEFAULT, socket,
                                         static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                         al_poder_leer, &atencion, nullptr);
    return TRUE;
}

}  // namespace

void atender_navegaciones(WebKitWebView* vista, std::function<bool(const std::string&)> decidir) {
    // The destroy notify deletes it when the handler is disconnected.
    auto* atencion = new Atencion;
    atencion->decidir = std::move(decidir);
    g_signal_connect_data(
        vista, "user-message-received", G_CALLBACK(al_recibir), atencion,
        [](gpointer datos, GClosure*) { delete static_cast<Atencion*>(datos); }, GConnectFlags{});
}

}  // namespace caja::marco::gtk
