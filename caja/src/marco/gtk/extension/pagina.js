// The page's side of the bridge. The web extension runs it in the top-level document's own world
// when that document's window object is set up, before any of the page's scripts, and hands it
// `enviar`, its native channel, which nothing else can reach.
//
// window.vorbelCaja.invocar(comando, argumentos) returns a promise that the answer settles. A call
// belongs to the window object that made it: a function kept from an earlier one sends nothing
// and is refused.
// Its answer settles its own promise only, also when it comes back once the window shows another
// document: a page kept in the back/forward cache finds its calls settled when it comes back.
// document.open() keeps the window object, so calls made around it still settle; so does the
// window object that a first document of the same origin takes over from the initial
// about:blank, together with this function.
//
// The command name is taken as the page gives it: only a string, compared whole in the window. A
// name that no command can have (a lone surrogate in it, or longer than any command) is refused
// here, without leaving the page, with the window's refusal text; a long one shows only its
// start there.
(enviar) => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, 'vorbelCaja')) return;
  const Promesa = Promise;
  const aTexto = JSON.stringify;
  const Texto = String;
  const aplicar = Reflect.apply;
  const bienFormado = String.prototype.isWellFormed;
  const codigoEn = String.prototype.charCodeAt;
  const cortar = String.prototype.slice;
  const LARGO_MAXIMO = 256;
  const rechazo = (comando) => {
    let nombre = comando;
    if (nombre.length > LARGO_MAXIMO) {
      let corte = LARGO_MAXIMO;
      const ultimo = aplicar(codigoEn, nombre, [corte - 1]);
      // A pair of surrogates is not split.
      if (ultimo >= 0xd800 && ultimo <= 0xdbff) corte -= 1;
      nombre = aplicar(cortar, nombre, [0, corte]) + '\u2026';
    }
    return 'command `' + nombre + '` not allowed';
  };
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
    if (!vigente()) {
      rechazar('the window shows another document now');
      return;
    }
    if (typeof comando !== 'string') {
      rechazar('command name is not a string');
      return;
    }
    if (comando.length > LARGO_MAXIMO || !aplicar(bienFormado, comando, [])) {
      rechazar(rechazo(comando));
      return;
    }
    let texto;
    try {
      texto = aTexto(argumentos);
    } catch (error) {
      rechazar(Texto(error));
      return;
    }
    // The arguments travel as their own JSON text, never escaped again: a ticket makes them large.
    enviar(comando, texto === undefined ? '{}' : texto, resolver, rechazar);
  });
  puente = Object.freeze({ invocar });
  Object.defineProperty(window, 'vorbelCaja', {
    value: puente, enumerable: false, configurable: false, writable: false,
  });
};
