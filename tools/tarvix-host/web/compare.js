// Compare beside the preview: the picture split by a divider, the current settings on its left
// and a reference on its right (the saved scheme or the factory set), rendered by the camera from
// the reference's values without applying them. The divider is dragged or moved by the arrow
// keys; F flips the whole picture between the two. Open, the view asks for the reference again
// with every change event; closed, it asks for nothing.
'use strict';

(() => {
  const { element } = dom;
  const STEP = 5;
  const PAGE_STEP = 25;
  const START = 50;
  const FLIP_KEY = 'f';
  const preview = document.getElementById('preview');
  const image = document.getElementById('preview-image');
  const channel = document.getElementById('preview-channel');
  if (!preview || !image) return;
  const frame = dom.pictureFrame(image);

  const reference = element('img', { id: 'reference-image', class: 'reference-image', hidden: '',
    alt: 'The picture as the reference\'s values make it, none of them applied' });
  image.after(reference);
  const divider = element('div', {
    id: 'compare-divider', class: 'compare-divider', role: 'slider', tabindex: 0, hidden: '',
    'aria-label': 'Split between current and reference', 'aria-valuemin': 0, 'aria-valuemax': 100,
    'aria-valuenow': START, 'aria-valuetext': `${START} % current`,
  }, frame);

  const box = element('details', { id: 'compare', class: 'compare', 'data-references': 0 });
  frame.after(box);
  element('summary', {}, box, 'Compare with a reference');
  const which = element('select', { id: 'compare-reference', 'aria-label': 'Reference' }, box);
  element('option', { value: 'saved' }, which, 'Saved scheme');
  element('option', { value: 'factory' }, which, 'Factory');
  const flip = element('button', { type: 'button', id: 'compare-flip', 'aria-pressed': 'false', 'aria-keyshortcuts': 'F' },
    box, 'Flip (F)');
  const note = element('p', { id: 'compare-note', class: 'compare-note', role: 'status' }, box);

  let split = START;
  let flipped = false;
  let inFlight = false;
  let again = false;
  let shownUrl = null;

  // The reference shows right of the divider, or everywhere while flipped.
  function showSplit() {
    const cut = flipped ? 0 : split;
    reference.style.clipPath = `inset(0 0 0 ${cut}%)`;
    divider.style.left = `${split}%`;
    divider.hidden = !box.open || flipped;
    divider.setAttribute('aria-valuenow', String(split));
    divider.setAttribute('aria-valuetext', `${split} % current`);
    flip.setAttribute('aria-pressed', String(flipped));
    const name = which.selectedOptions[0].textContent;
    note.textContent = !box.open ? '' : flipped ? `Showing: ${name}` : `Left: current · right: ${name}`;
    box.dataset.split = String(split);
    box.dataset.flipped = String(flipped);
  }

  // One reference request at a time; one asked meanwhile runs when it is done.
  async function refresh() {
    if (!box.open) return;
    if (inFlight) { again = true; return; }
    inFlight = true;
    try {
      const response = await fetch(`/api/preview.png?channel=${channel.value}&reference=${which.value}`, { cache: 'no-store' });
      if (!response.ok) throw new Error((await response.text()).trim());
      const url = URL.createObjectURL(await response.blob());
      await new Promise((resolve, reject) => {
        reference.onload = resolve;
        reference.onerror = reject;
        reference.src = url;
      });
      if (shownUrl) URL.revokeObjectURL(shownUrl);
      shownUrl = url;
      reference.hidden = false;
      box.dataset.state = 'shown';
      box.dataset.references = String(Number(box.dataset.references) + 1);
    } catch (error) {
      reference.hidden = true;
      box.dataset.state = 'failed';
      note.textContent = `No reference: ${error.message || 'the camera did not answer'}`;
    } finally {
      inFlight = false;
      if (again) { again = false; refresh(); }
    }
  }

  function setEnabled() {
    if (!box.open) {
      flipped = false;
      reference.hidden = true;
    }
    showSplit();
    refresh();
  }

  function flipView() {
    if (!box.open) return;
    flipped = !flipped;
    showSplit();
  }

  function moveTo(percent) {
    split = Math.max(0, Math.min(100, Math.round(percent)));
    showSplit();
  }

  // The divider takes the pointer before Measure's region does.
  divider.addEventListener('pointerdown', (event) => {
    event.stopPropagation();
    event.preventDefault();
    divider.setPointerCapture(event.pointerId);
    divider.focus();
  });
  divider.addEventListener('pointermove', (event) => {
    if (!divider.hasPointerCapture(event.pointerId)) return;
    const bounds = frame.getBoundingClientRect();
    moveTo(((event.clientX - bounds.left) / bounds.width) * 100);
  });
  const KEYS = {
    ArrowLeft: () => split - STEP, ArrowDown: () => split - STEP, ArrowRight: () => split + STEP, ArrowUp: () => split + STEP,
    PageDown: () => split - PAGE_STEP, PageUp: () => split + PAGE_STEP, Home: () => 0, End: () => 100,
  };
  divider.addEventListener('keydown', (event) => {
    if (!KEYS[event.key]) return;
    event.preventDefault();
    moveTo(KEYS[event.key]());
  });
  // F flips, wherever the focus is but in a field that takes text.
  document.addEventListener('keydown', (event) => {
    if (event.key.toLowerCase() !== FLIP_KEY || event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.target.closest && event.target.closest('input:not([type=checkbox]):not([type=range]), textarea, select')) return;
    event.preventDefault();
    flipView();
  });
  box.addEventListener('toggle', setEnabled);
  which.addEventListener('change', () => { showSplit(); refresh(); });
  flip.addEventListener('click', flipView);
  // Every change event may have moved the references' values: a save, a scheme switch, an
  // upload, a factory reset.
  window.cameraEvents.onChange(refresh);
  showSplit();
})();
