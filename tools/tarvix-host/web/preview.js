// The camera preview beside the settings: the simulated camera's frame, fetched again after
// every applied change and at least once a second while the page is visible.
'use strict';

(() => {
  const REFRESH_MS = 1000;
  const preview = document.getElementById('preview');
  if (!preview) return;
  const image = document.getElementById('preview-image');
  const channel = document.getElementById('preview-channel');
  let inFlight = false;
  let again = false;
  let shownUrl = null;

  // One request at a time; a refresh asked meanwhile runs when it is done.
  async function refresh() {
    if (inFlight) {
      again = true;
      return;
    }
    inFlight = true;
    try {
      const response = await fetch(`/api/preview.png?channel=${channel.value}`, { cache: 'no-store' });
      if (!response.ok) throw new Error(`${response.status}`);
      const url = URL.createObjectURL(await response.blob());
      image.src = url;
      if (shownUrl) URL.revokeObjectURL(shownUrl);
      shownUrl = url;
      preview.dataset.frames = String(Number(preview.dataset.frames || 0) + 1);
      preview.dataset.state = 'live';
    } catch (error) {
      preview.dataset.state = 'failed';
    } finally {
      inFlight = false;
      if (again) {
        again = false;
        refresh();
      }
    }
  }

  // The settings page marks a change as applied by writing the setting's data-value, and a
  // reload by counting data-loads: both mean the picture may have changed.
  new MutationObserver(refresh).observe(document.body, {
    subtree: true,
    attributes: true,
    attributeFilter: ['data-value', 'data-loads'],
  });
  // The sticky preview ends above the sticky footer, so that none of it is ever under it.
  const footer = document.querySelector('footer');
  if (footer) {
    new ResizeObserver(() => document.documentElement.style.setProperty('--footer-space', `${footer.offsetHeight}px`))
      .observe(footer);
  }
  channel.addEventListener('change', refresh);
  setInterval(() => { if (!document.hidden) refresh(); }, REFRESH_MS);
  refresh();
})();
