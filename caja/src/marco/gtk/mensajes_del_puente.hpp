#pragma once

// What the page bridge's web extension (in WebKit's web process) and the window's webview say to
// each other, as WebKit user messages. Both sides build from this one header.

namespace caja::marco::gtk {

// A page call, sent by the extension of the page that made it to exactly that page's webview.
inline constexpr const char* LLAMADA_DEL_PUENTE = "vorbel-caja:llamada";

// Its parameters: the command name and the arguments' JSON text, both as the bytes the page gave
// (a name with a NUL inside stays whole), the top-level document's address, and whether that
// document has never assigned document.domain.
inline constexpr const char* FORMA_DE_LA_LLAMADA = "(ayaysb)";

// The reply: whether the call succeeded, then the JSON text of its value or the error text.
inline constexpr const char* FORMA_DE_LA_RESPUESTA = "(bay)";

// The bridge's own script world, where the extension reads the document out of the page scripts'
// reach. The window can run scripts there too.
inline constexpr const char* MUNDO_DEL_PUENTE = "vorbel-caja-puente";

}  // namespace caja::marco::gtk
