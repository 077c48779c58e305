// The tray icon in this process, on the private display: which clicks reach the handler, the
// menu, the tooltip from another thread, the removal.

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <thread>

#include "caja/src/marco/gtk/aplicacion.hpp"
#include "caja/src/marco/gtk/bandeja.hpp"
#include "caja/tests/escritorio/entorno.hpp"

// GtkStatusIcon and the calls on it below are deprecated in GTK 3; this silences those warnings
// until the matching END at the bottom of the file.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace caja::marco::prueba {

namespace {

// Builds a real GTK application in this process with a tray holding a two-item menu, recording
// each chosen menu id in elegidos_ and each click kind in clics_, in arrival order, so tests
// compare them afterwards.
class Bandeja : public PruebaDeEscritorio {
  protected:
    void SetUp() override {
        PruebaDeEscritorio::SetUp();
        // Must come before gtk::construir, so GTK connects to the private display and bus rather
        // than the caller's.
        usar_el_entorno_en_este_proceso();
        Contexto contexto{
            .identificador = identificador_,
            .icono = Icono{.ancho = 2, .alto = 2, .rgba = std::vector<uint8_t>(16, 200)}};
        auto construida = gtk::construir(Constructor{}, std::move(contexto));
        ASSERT_TRUE(construida) << construida.error();
        aplicacion_ = *construida;
        auto creada = aplicacion_->crear_bandeja(ConfiguracionDeBandeja{
            .id = "vorbel-caja",
            .tooltip = "Vorbel Caja",
            .menu = {{"abrir-caja", "Abrir Vorbel Caja"}, {"salir", "Salir"}},
            .al_elegir = [this](Aplicacion&, const std::string& id) { elegidos_.push_back(id); },
            .al_hacer_clic = [this](Aplicacion&, ClicEnBandeja clic) { clics_.push_back(clic); },
        });
        ASSERT_TRUE(creada) << creada.error();
        // The tests rely on crear_bandeja handing back a BandejaGtk to reach icono() and menu();
        // the cast does not check it.
        bandeja_ = std::static_pointer_cast<gtk::BandejaGtk>(*creada);
    }

    // Emits a synthesized button event straight on the status icon's signal, so the handlers see
    // exactly the event type and button given. A release goes to button-release-event; every press
    // kind, double and triple included, goes to button-press-event.
    void pulsar(GdkEventType tipo, guint boton) {
        GdkEvent* evento = gdk_event_new(tipo);
        evento->button.button = boton;
        evento->button.window = nullptr;
        gboolean atendido = FALSE;
        const char* senal =
            tipo == GDK_BUTTON_RELEASE ? "button-release-event" : "button-press-event";
        g_signal_emit_by_name(bandeja_->icono(), senal, evento, &atendido);
        gdk_event_free(evento);
    }

    std::shared_ptr<Aplicacion> aplicacion_;
    std::shared_ptr<gtk::BandejaGtk> bandeja_;
    std::vector<std::string> elegidos_;
    std::vector<ClicEnBandeja> clics_;
};

TEST_F(Bandeja, SoloElClicIzquierdoAlSoltarYElDobleClicIzquierdoLleganAlManejador) {
    struct Caso {
        GdkEventType tipo;
        guint boton;
    };
    // Of these nine, only the release of button 1 and the double press of button 1 may reach
    // al_hacer_clic.
    const Caso casos[] = {
        {GDK_BUTTON_PRESS, 1},   {GDK_BUTTON_RELEASE, 1}, {GDK_2BUTTON_PRESS, 1},
        {GDK_BUTTON_PRESS, 2},   {GDK_BUTTON_RELEASE, 2}, {GDK_2BUTTON_PRESS, 2},
        {GDK_BUTTON_RELEASE, 3}, {GDK_2BUTTON_PRESS, 3},  {GDK_3BUTTON_PRESS, 1},
    };
    for (const Caso& caso : casos) {
        pulsar(caso.tipo, caso.boton);
    }
    // Expected in the order sent: Izquierdo from the button-1 release, then DobleIzquierdo from
    // the button-1 double press.
    EXPECT_EQ(clics_, (std::vector<ClicEnBandeja>{ClicEnBandeja::Izquierdo,
                                                  ClicEnBandeja::DobleIzquierdo}));
}

TEST_F(Bandeja, ElMenuLlevaSusElementosEnOrdenYAvisaDelElegido) {
    // The icon shows the application's default icon.
    GdkPixbuf* imagen = gtk_status_icon_get_pixbuf(bandeja_->icono());
    ASSERT_NE(imagen, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(imagen), 2);

    GList* hijos = gtk_container_get_children(GTK_CONTAINER(bandeja_->menu()));
    std::vector<std::string> textos;
    for (GList* hijo = hijos; hijo != nullptr; hijo = hijo->next) {
        textos.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(hijo->data)));
    }
    ASSERT_EQ(textos, (std::vector<std::string>{"Abrir Vorbel Caja", "Salir"}));
    // Activated in reverse order, so the result shows that each item reports its own id: expected
    // salir, then abrir-caja.
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(hijos, 1)));
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(hijos, 0)));
    g_list_free(hijos);
    EXPECT_EQ(elegidos_, (std::vector<std::string>{"salir", "abrir-caja"}));
}

TEST_F(Bandeja, ElTooltipCambiaDesdeOtroHiloYLaBandejaSeQuita) {
    auto gtk_tooltip = [&] {
        gchar* texto = gtk_status_icon_get_tooltip_text(bandeja_->icono());
        std::string copia = texto != nullptr ? texto : "";
        g_free(texto);
        return copia;
    };
    EXPECT_EQ(gtk_tooltip(), "Vorbel Caja");

    // Starts as an error, so if the thread never assigns, EXPECT_TRUE(cambiado) fails.
    std::expected<void, std::string> cambiado = std::unexpected(std::string("sin respuesta"));
    std::atomic<bool> listo{false};
    std::thread otro([&] {
        cambiado =
            aplicacion_->bandeja("vorbel-caja")->poner_tooltip("Vorbel Caja sigue en la bandeja");
        listo = true;
        // The loop may already be waiting with nothing left to run: wake it to see the flag.
        g_main_context_wakeup(nullptr);
    });
    // This thread is the main one: it turns the loop while the other waits for its answer.
    while (!listo) {
        // Blocks until an event arrives; the wakeup from the other thread ends the wait once listo
        // is set.
        g_main_context_iteration(nullptr, TRUE);
    }
    otro.join();
    EXPECT_TRUE(cambiado);
    EXPECT_EQ(gtk_tooltip(), "Vorbel Caja sigue en la bandeja");

    EXPECT_TRUE(aplicacion_->quitar_bandeja("vorbel-caja"));
    // The BandejaGtk still held here outlives the removal: it has no icon and answers
    // poner_tooltip with an error.
    EXPECT_EQ(bandeja_->icono(), nullptr);
    EXPECT_EQ(aplicacion_->bandeja("vorbel-caja"), nullptr);
    EXPECT_FALSE(aplicacion_->quitar_bandeja("vorbel-caja"));
    EXPECT_EQ(bandeja_->poner_tooltip("otro"),
              std::unexpected(std::string("the tray icon `vorbel-caja` no longer exists")));
}

}  // namespace

}  // namespace caja::marco::prueba

G_GNUC_END_IGNORE_DEPRECATIONS
