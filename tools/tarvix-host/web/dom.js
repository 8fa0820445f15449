// Small helpers the page's views share: an element made with its attributes, and the frame the
// preview's picture sits in, which the views draw over.
'use strict';

window.dom = (() => {
  function element(name, attributes = {}, parent = null, text = null) {
    const node = document.createElement(name);
    Object.entries(attributes).forEach(([key, value]) => node.setAttribute(key, String(value)));
    if (text !== null) node.textContent = text;
    if (parent) parent.appendChild(node);
    return node;
  }

  // The picture's frame: made by the first view that asks, the same one for every later view.
  function pictureFrame(image) {
    let frame = image.closest('.measure-frame');
    if (!frame) {
      frame = element('div', { class: 'measure-frame' });
      image.replaceWith(frame);
      frame.appendChild(image);
    }
    return frame;
  }

  return { element, pictureFrame };
})();
