// Run in the page's own world of every frame when its window object is set up, before any of its
// scripts. A document that assigns document.domain at all, even its own host, can be scripted by
// frames of other ports or subdomains that assign the same, so the bridge refuses its calls. To
// know it, document.domain's setter marks the document it is called on before it lets the
// assignment through; every frame's realm gets this setter, so none a page can reach assigns
// unmarked. The mark's name is secret to the web process, so no page can take it first, and the
// mark, once made, cannot be changed or removed.
(marca) => {
  'use strict';
  const prototipo = Document.prototype;
  const original = Object.getOwnPropertyDescriptor(prototipo, 'domain');
  // Already in place: the window object outlived the document it was set up for.
  if (original === undefined || !original.configurable) return;
  const definir = Object.defineProperty;
  const aplicar = Reflect.apply;
  const poner = original.set;
  const vigilado = Object.getOwnPropertyDescriptor({
    set domain(valor) {
      // A document that cannot take the mark does not get the assignment either.
      definir(this, marca, { __proto__: null, value: true });
      aplicar(poner, this, [valor]);
    },
  }, 'domain').set;
  definir(prototipo, 'domain', {
    __proto__: null,
    configurable: false,
    enumerable: original.enumerable,
    get: original.get,
    set: vigilado,
  });
};
