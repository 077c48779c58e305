#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace caja::marco::gtk {

// Answers, on the main thread, the questions the web extension of this view's page asks before
// its document's requests leave (see mensajes_de_navegacion.hpp): decidir is called once per
// address and says whether it may load. Until the page hands over its socket, and once its web
// process is gone, nothing is asked. Lives as long as the view.
void atender_navegaciones(WebKitWebView* vista, std::function<bool(const std::string&)> decidir);

}  // namespace caja::marco::gtk
