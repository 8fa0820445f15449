// The camera preview beside the settings: the simulated camera's frame of one of the device's
// channels, fetched once each time the server's change events tell that the channel's frame
// version has moved on, whoever made the change. Nothing is fetched while nothing changes, nor
// while the page is hidden: it catches up once when shown again.
'use strict';

(() => {
  const preview = document.getElementById('preview');
  if (!preview) return;
  const image = document.getElementById('preview-image');
  const channel = document.getElementById('preview-channel');
  let inFlight = false;
  let again = false;
  let shownUrl = null;
  // The frame versions of the last event by channel, and what the shown frame was fetched for.
  let versions = null;
  const shown = { channel: null, version: null };
  // No event stream: none in this browser, or the server refused it.
  let unfollowed = window.cameraEvents.state() === window.cameraEvents.STATES.unsupported;

  function count(name) {
    preview.dataset[name] = String(Number(preview.dataset[name] || 0) + 1);
  }

  // A frame is due when the events tell another version of the channel asked for than the one
  // shown; without events every asked refresh is due.
  function due() {
    if (document.hidden) return false;
    if (unfollowed) return true;
    return versions !== null && (shown.channel !== channel.value || versions[channel.value] !== shown.version);
  }

  // One request at a time; one asked meanwhile runs when it is done, if still due.
  async function refresh() {
    if (inFlight) {
      again = true;
      return;
    }
    if (!due()) return;
    inFlight = true;
    const asked = channel.value;
    const version = versions && !unfollowed ? versions[asked] : null;
    try {
      const response = await fetch(`/api/preview.png?channel=${asked}`, { cache: 'no-store' });
      if (!response.ok) throw new Error(`${response.status}`);
      const url = URL.createObjectURL(await response.blob());
      image.src = url;
      if (shownUrl) URL.revokeObjectURL(shownUrl);
      shownUrl = url;
      shown.channel = asked;
      shown.version = version;
      count('frames');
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

  // The page's stream (events.js) tells the present state first, and again when it opens anew,
  // so the preview catches up after a break.
  function listen() {
    window.cameraEvents.onChange((event) => {
      unfollowed = false;
      versions = JSON.parse(event.data).frames || {};
      count('events');
      refresh();
    });
    window.cameraEvents.onState((state) => {
      const { STATES } = window.cameraEvents;
      // A broken stream opens again by itself; one refused (or none) leaves the preview to follow
      // the page's own changes, and it catches up once on falling back.
      if ((state !== STATES.refused && state !== STATES.unsupported) || unfollowed) return;
      unfollowed = true;
      refresh();
    });
  }

  // The channels the device has; channel 1 alone when the server does not say.
  async function offerChannels() {
    const response = await fetch('/api/channels', { cache: 'no-store' });
    if (!response.ok) return;
    const { channels } = await response.json();
    channel.replaceChildren(...channels.map((each) => new Option(`${each.channel} · ${each.picture}`, each.channel)));
  }

  // Without events, the settings page marks a change as applied by writing the setting's
  // data-value, and a reload by counting data-loads: both mean the picture may have changed.
  new MutationObserver(() => { if (unfollowed) refresh(); }).observe(document.body, {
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
  document.addEventListener('visibilitychange', refresh);
  offerChannels().catch(() => {}).finally(() => {
    listen();
    refresh();
  });
})();
