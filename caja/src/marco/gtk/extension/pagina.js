// The page's side of the bridge. The web extension runs it in the top-level document's own world
// when that document's window object is set up, before any of the page's scripts, and hands it
// `enviar`, its native channel, which nothing else can reach.
//
// window.vorbelCaja.invocar(comando, argumentos) returns a promise that the answer settles. A call
// and its answer belong to the window object that made it: a function kept from an earlier one
// sends nothing, and an answer that comes back once the window has moved on to a new one is
// dropped. document.open() keeps the window object, so calls made around it still settle; so
// does the window object that a first document of the same origin takes over from the initial
// about:blank, together with this function.
(enviar) => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, 'vorbelCaja')) return;
  const Promesa = Promise;
  const aTexto = JSON.stringify;
  const Texto = String;
  let puente;
  // window.vorbelCaja cannot be redefined, so it is this object for as long as the window object
  // that got it is the current one. Once the window shows a document of another origin, reading
  // it from here throws.
  const vigente = () => {
    try {
      return window.vorbelCaja === puente;
    } catch (error) {
      return false;
    }
  };
  const invocar = (comando, argumentos = {}) => new Promesa((resolver, rechazar) => {
    if (!vigente()) return;
    let texto;
    try {
      texto = aTexto(argumentos);
    } catch (error) {
      rechazar(Texto(error));
      return;
    }
    // The arguments travel as their own JSON text, never escaped again: a ticket makes them large.
    enviar(Texto(comando), texto === undefined ? '{}' : texto,
      (valor) => { if (vigente()) resolver(valor); },
      (error) => { if (vigente()) rechazar(error); });
  });
  puente = Object.freeze({ invocar });
  Object.defineProperty(window, 'vorbelCaja', {
    value: puente, enumerable: false, configurable: false, writable: false,
  });
};
