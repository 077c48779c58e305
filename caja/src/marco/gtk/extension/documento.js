// Read in the bridge's own script world, whose view of the document the page's scripts cannot
// change: the top-level document's real address (an about:blank window that its opener wrote
// into has the opener's), and whether document.domain still names the document's own host. A
// document that sets document.domain lets frames of other origins script it, and so reach its
// bridge.
(() => {
  'use strict';
  let host = '';
  try {
    host = new URL(window.origin).hostname;
  } catch (error) {
    // An opaque origin ("null") has no host; its document.domain is empty too.
  }
  return [String(document.URL), document.domain === host];
})();
