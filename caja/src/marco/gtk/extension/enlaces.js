// Links and forms of the window's own document, run in the extension's own world when the
// document's window object is set up. Once a navigation of the window passes WebKit's policy
// check, WebKit stops the document's loads, even if the request is then refused: so a click or a
// submission that would take the window itself to an address the window refuses is asked about
// here, before the navigation starts, and stopped. The page's requests in flight keep running.
// What the page prevents itself is left alone, and so is anything that opens another window.
(preguntar) => {
  'use strict';
  const esWeb = (url) => url.protocol === 'http:' || url.protocol === 'https:';
  // Where a link or form without a target of its own goes: the document's <base target>.
  const destinoPorOmision = () => {
    const base = document.querySelector('base[target]');
    return base ? base.target : '';
  };
  const enLaVentana = (destino) => {
    const nombre = (destino || destinoPorOmision()).toLowerCase();
    return nombre === '' || nombre === '_self' || nombre === '_top' || nombre === '_parent';
  };
  // Only a real move: a jump inside the document loads nothing.
  const seVa = (url) => {
    const actual = new URL(document.URL);
    url.hash = '';
    actual.hash = '';
    return url.href !== actual.href;
  };
  const retener = (evento, direccion) => {
    let url;
    try {
      url = new URL(direccion, document.baseURI);
    } catch (error) {
      return;
    }
    if (!esWeb(url) || !seVa(new URL(url.href))) return;
    if (!preguntar(url.href)) evento.preventDefault();
  };

  window.addEventListener('click', (evento) => {
    if (evento.defaultPrevented || evento.button !== 0 || evento.ctrlKey || evento.metaKey ||
        evento.shiftKey || evento.altKey) {
      return;
    }
    const enlace = evento.composedPath().find((nodo) =>
      nodo instanceof HTMLAnchorElement || nodo instanceof HTMLAreaElement);
    if (!enlace || !enlace.hasAttribute('href') || enlace.hasAttribute('download')) return;
    if (!enLaVentana(enlace.getAttribute('target'))) return;
    retener(evento, enlace.href);
  });

  window.addEventListener('submit', (evento) => {
    if (evento.defaultPrevented) return;
    const formulario = evento.target;
    if (!(formulario instanceof HTMLFormElement)) return;
    const boton = evento.submitter;
    const atributo = (nombre) =>
      boton && boton.hasAttribute('form' + nombre) ? boton.getAttribute('form' + nombre)
                                                   : formulario.getAttribute(nombre);
    const metodo = (atributo('method') || 'get').toLowerCase();
    if (metodo === 'dialog' || !enLaVentana(atributo('target'))) return;
    const accion = atributo('action') || document.URL;
    if (metodo !== 'post') {
      // A GET form goes to its action with the form's fields as the query.
      let url;
      try {
        url = new URL(accion, document.baseURI);
        url.search = new URLSearchParams(new FormData(formulario, boton || null)).toString();
      } catch (error) {
        return;
      }
      retener(evento, url.href);
      return;
    }
    retener(evento, accion);
  });
};
