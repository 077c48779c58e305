// Read in the bridge's own script world, whose view of the document the page's scripts cannot
// change: the top-level document's real address (an about:blank window that its opener wrote
// into has the opener's).
(() => String(document.URL))();
