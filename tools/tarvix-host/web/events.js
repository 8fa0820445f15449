// The page's one stream of the server's change events, shared by all its parts: the server keeps
// a few tens of streams, and a tab that opened one per part would use them up three times as fast.
// Loaded first, so that every part finds window.cameraEvents.
'use strict';

window.cameraEvents = (() => {
  // A stream the server refused (503 at its cap) is asked for again this often.
  const RETRY_MS = 5000;
  // The stream's states as the parts are told them:
  // "connecting"  the page's first stream is on its way;
  // "open"        events arrive;
  // "retrying"    the stream broke and the browser opens it again by itself;
  // "refused"     the server refused it; asked for again after RETRY_MS;
  // "unsupported" this browser has no EventSource.
  const STATES = {
    connecting: 'connecting', open: 'open', retrying: 'retrying', refused: 'refused', unsupported: 'unsupported',
  };
  const changeListeners = [];
  const stateListeners = [];
  let state = window.EventSource ? STATES.connecting : STATES.unsupported;
  // The last change event: it tells the present state, so a part that subscribes late starts from it.
  let last = null;

  function tell(listeners, value) {
    for (const listener of listeners) {
      try {
        listener(value);
      } catch (error) {
        // One part's fault leaves the others told.
        console.error(error);
      }
    }
  }

  function enter(next) {
    if (next === state) return;
    state = next;
    tell(stateListeners, state);
  }

  function connect() {
    const source = new EventSource('/api/events');
    source.addEventListener('open', () => enter(STATES.open));
    source.addEventListener('change', (event) => {
      last = event;
      enter(STATES.open);
      tell(changeListeners, event);
    });
    source.addEventListener('error', () => {
      if (source.readyState !== EventSource.CLOSED) {
        enter(STATES.retrying);
        return;
      }
      enter(STATES.refused);
      setTimeout(connect, RETRY_MS);
    });
  }

  if (state !== STATES.unsupported) connect();

  return {
    STATES,
    state: () => state,
    // listener(event) for every change event, the last one at once if there was one.
    onChange(listener) {
      changeListeners.push(listener);
      if (last) listener(last);
    },
    // listener(state) with the present state at once, then at every new state.
    onState(listener) {
      stateListeners.push(listener);
      listener(state);
    },
  };
})();
