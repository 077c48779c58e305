#pragma once

#include <webkit2/webkit-web-extension.h>

// The window's side of every page decides on its own document's web addresses before a byte of
// them leaves: the first request and every redirect hop, and, before the navigation even starts,
// a link or a form of the document that would take the window somewhere the window refuses.
void vigilar_navegaciones(WebKitWebExtension* extension);
