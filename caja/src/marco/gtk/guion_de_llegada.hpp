#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace caja::marco::gtk {

// Messages to a page's web process are handled there in the order they were sent: once a script
// sent after them has run, the page has had all of them. The script is a bare value in a world of
// its own, which the page cannot see. al_volver runs on the main loop once the script has come
// back, whether it ran or failed (a web process that has ended).
void al_volver_el_guion(WebKitWebView* vista, std::function<void()> al_volver);

}  // namespace caja::marco::gtk
